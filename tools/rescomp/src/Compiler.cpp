/*
 * Turns a plug-in's declarations into a blob file, or into a list of faults and exit status 1. Run
 * reads the arguments, calls the declaration function, passes the set to Check, and encodes and
 * writes it only if no fault came back. Check gathers faults rather than stopping at the first.
 * The file is written under a temporary name and renamed last, so a failure before that leaves an
 * earlier blob in place.
 */
#include <rescomp/Compiler.h>

#include <sdk/resources/ResourceBlob.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <set>
#include <unistd.h>
#include <utility>

namespace rescomp {
namespace {

// Joins several lambdas into one object by inheriting their call operators, so that std::visit
// picks one by the type held.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

/** The name of a resource's kind in messages. */
const char* KindName(const pmres::Resource& resource)
{
    // There is no catch-all lambda, so a new kind of resource without a name here fails to
    // compile.
    return std::visit(Overloaded{
                          [](const pmres::ClassTable&) { return "class table"; },
                          [](const pmres::ImplementationList&) { return "implementation list"; },
                          [](const pmres::PluginVersion&) { return "plug-in version"; },
                          [](const pmres::LocaleIndex&) { return "locale index"; },
                          [](const pmres::StringTable&) { return "string table"; },
                          [](const pmres::ActionList&) { return "action list"; },
                          [](const pmres::MenuList&) { return "menu list"; },
                          [](const pmres::View&) { return "view"; },
                          [](const pmres::Picture&) { return "picture"; },
                          [](const pmres::Icon&) { return "icon"; },
                          [](const pmres::TipTable&) { return "tip table"; },
                          [](const pmres::PanelList&) { return "panel list"; },
                          [](const pmres::DetailLevels&) { return "detail levels"; },
                          [](const pmres::ScriptElements&) { return "scripting elements"; },
                      },
                      resource);
}

// Sixteen characters hold "0x", the eight digits of a 32-bit value and the terminator; 0x64F00
// gives "0x64F00".
std::string Hex(uint32 value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
    return buf;
}

void CheckClassTables(const pmres::ResourceSet& set, std::vector<std::string>& faults)
{
    // The table that first declared each new class, kept across the tables so that a message can
    // name both places. Additions are not entered, so several may extend one class.
    std::map<ClassID, RsrcID> newClasses;
    for (const pmres::ClassTable* table : set.All<pmres::ClassTable>()) {
        const std::string where = "class table " + std::to_string(table->id.Get());
        for (const pmres::ClassDeclaration& decl : table->classes) {
            const std::string cls = "class " + Hex(decl.id.Get());
            if (decl.id == kInvalidClass)
                faults.push_back(where + " declares the invalid class 0x0");
            if (decl.kind == pmres::ClassDeclaration::Kind::NewClass) {
                // On a duplicate, emplace keeps the first entry. A class declared in tables 1, 3
                // and 5 is reported for 1 and 3, then for 1 and 5.
                auto [it, added] = newClasses.emplace(decl.id, table->id);
                if (!added)
                    faults.push_back(cls + " is declared as a new class twice (class tables " +
                                     std::to_string(it->second.Get()) + " and " + std::to_string(table->id.Get()) +
                                     ")");
            }
            // Starts empty for each declaration, so an interface repeated in two declarations of
            // the same class is not reported.
            std::set<PMIID> seen;
            for (const pmres::InterfaceBinding& binding : decl.interfaces)
                if (!seen.insert(binding.iid).second)
                    faults.push_back(where + ": " + cls + " binds interface " + Hex(binding.iid.Get()) + " twice");
        }
    }
}

/** A descriptor closed on every path. */
class UniqueFd {
public:
    // Takes ownership of the descriptor. A negative one from a failed open is accepted and is not
    // closed.
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }
    /** Closes now; false (errno set) when closing reports a failed write. */
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    // Negative when nothing is held. Close sets it before the result is known, so the destructor
    // cannot close the same number again.
    int fd_;
};

/** Writes `bytes` to a temporary file beside `path` and renames it over `path`. */
bool WriteReplacing(const std::string& path, const std::vector<std::byte>& bytes, std::string& fault)
{
    // Beside the target, so that the rename stays within one directory; a rename across file
    // systems fails.
    const std::string temp = path + ".tmp";
    // Reads errno before unlink, which may overwrite it. The false it returns lets a caller report
    // and leave in one statement.
    auto failed = [&](const std::string& what) {
        fault = what + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    };
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        return failed("cannot create " + temp);
    // A write may take fewer bytes than it was offered. If 4096 of 10000 are taken, the next round
    // offers the remaining 5904 from offset 4096.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("cannot write " + temp);
        done += static_cast<std::size_t>(n);
    }
    // Closing may be the first to report a failed write, so it has to come before the rename gives
    // up the old file.
    if (!fd.Close())
        return failed("cannot write " + temp);
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return failed("cannot rename " + temp + " to " + path);
    return true;
}

void Usage(std::string_view program, std::ostream& out)
{
    out << "usage: " << program << " --output FILE\n"
        << "Checks the plug-in's resource declarations and writes their compiled blob to FILE.\n"
        << "  --output FILE  where to write the blob (replaced only when the declarations are sound)\n"
        << "  --help         show this text\n";
}

} // namespace

std::vector<std::string> Check(const pmres::ResourceSet& set)
{
    std::vector<std::string> faults;

    // The key is the kind together with the ID: a view 1 and a menu list 1 may coexist, two views
    // 1 may not.
    std::set<std::pair<std::size_t, RsrcID>> keys;
    for (const pmres::Resource& resource : set.resources) {
        // Relies on every kind of resource having an id of the same type.
        const RsrcID id = std::visit([](const auto& r) { return r.id; }, resource);
        if (!keys.emplace(resource.index(), id).second)
            faults.push_back(std::string(KindName(resource)) + " " + std::to_string(id.Get()) + " is declared twice");
    }

    CheckClassTables(set, faults);

    if (set.All<pmres::ClassTable>().empty())
        faults.emplace_back("no class table");
    if (set.All<pmres::ImplementationList>().empty())
        faults.emplace_back("no implementation list");
    const auto versions = set.All<pmres::PluginVersion>();
    if (versions.empty())
        faults.emplace_back("no plug-in version");
    else if (versions.size() > 1)
        faults.emplace_back("more than one plug-in version");
    for (const pmres::PluginVersion* version : versions)
        if (version->plugin == kInvalidPlugin)
            faults.push_back("plug-in version " + std::to_string(version->id.Get()) + " has no plug-in ID");
    return faults;
}

int Run(std::string_view program, std::span<const std::string_view> args,
        const std::function<pmres::ResourceSet()>& declarations, std::ostream& out, std::ostream& err)
{
    auto fail = [&](const std::string& message) {
        err << program << ": " << message << '\n';
        return 1;
    };

    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help ends the run at once with status 0, but an unknown argument before it has already
        // failed.
        if (arg == "--help" || arg == "-h") {
            Usage(program, out);
            return 0;
        }
        if (arg == "--output") {
            if (i + 1 == args.size())
                return fail("--output needs a file name");
            // Takes the next argument as it stands, even if it begins with dashes. When the option
            // is repeated, the last one counts.
            output = args[++i];
        } else if (arg.starts_with("--output=")) {
            // "--output=a.bin" gives "a.bin"; a bare "--output=" leaves the name empty, which is
            // refused after the loop.
            output = arg.substr(std::string_view("--output=").size());
        } else {
            return fail("unknown argument '" + std::string(arg) + "' (see --help)");
        }
    }
    if (output.empty())
        return fail("no output file given (--output FILE)");

    pmres::ResourceSet set;
    try {
        set = declarations();
    } catch (const std::exception& e) {
        return fail(std::string("the declarations threw: ") + e.what());
    }
    const std::vector<std::string> faults = Check(set);
    // Prints every fault before leaving, so one run shows all that Check found.
    for (const std::string& fault : faults)
        err << program << ": error: " << fault << '\n';
    if (!faults.empty())
        return 1;

    std::string fault;
    if (!WriteReplacing(output, pmres::Encode(set), fault))
        return fail(fault);
    return 0;
}

} // namespace rescomp
