#pragma once
// Access to the file that holds a plug-in's resources.

#include <sdk/IDFile.h>

class WBaseResourceAccess {
public:
    /** Where a plug-in's resources live. */
    struct ResourceFileInfo {
        IDFile file;
        /** Set while no file has been handed over. */
        bool noFile = true;
        int32_t reserved = 0;
    };

    explicit WBaseResourceAccess(const ResourceFileInfo& info) : info_(info) {}

    /** The resource file; empty when the record has no file. */
    IDFile GetResourceFile() const { return info_.noFile ? IDFile() : info_.file; }

private:
    const ResourceFileInfo& info_;
};
