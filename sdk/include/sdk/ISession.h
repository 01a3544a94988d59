#pragma once
// The host's session: the root from which plug-ins reach everything else.

#include <sdk/IDFile.h>
#include <sdk/IPMUnknown.h>

class IWorkspace;
class IApplication;

class ISession : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x100 };

    /** The session workspace, with a reference for the caller. */
    virtual IWorkspace* QueryWorkspace() const = 0;
    /** The application object, with a reference for the caller. */
    virtual IApplication* QueryApplication() const = 0;
    /** The folder where the host and its plug-ins keep their data. */
    virtual IDFile GetDataFolder() const = 0;

protected:
    ~ISession() = default;
};

/** The session workspace: carries the plug-ins' session-wide interfaces. */
class IWorkspace : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x101 };

protected:
    ~IWorkspace() = default;
};

/** The application object. */
class IApplication : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x102 };

    /** The application's name, such as "pagehost". */
    virtual const char* GetApplicationName() const = 0;

protected:
    ~IApplication() = default;
};
