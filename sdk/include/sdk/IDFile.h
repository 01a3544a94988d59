#pragma once
// A file of the file system, named by its full path.

#include <string>
#include <string_view>

class IDFile {
public:
    IDFile() = default;
    explicit IDFile(std::string path) : path_(std::move(path)) {}

    void SetTString(std::string_view path) { path_ = path; }
    const std::string& GetPath() const { return path_; }
    bool IsEmpty() const { return path_.empty(); }

    bool operator==(const IDFile&) const = default;

private:
    std::string path_;
};
