/*
 * Writes log records as tab-separated lines, and keeps the session's log settings up to date with
 * their file. The settings object, the read flag and the last reported fault are shared by the
 * level queries and the watcher. A query reads the file only if nothing has tried to yet, while
 * the watcher reloads it at start-up and on each idle run, broadcasting a message when a later
 * reload brings a change.
 */
#include "VelmarImplementations.h"

#include "VelmarLogConfig.h"
#include "VelmarPlugIn.h"

#include <sdk/HostIDs.h>
#include <sdk/ISession.h>
#include <sdk/ISubject.h>
#include <sdk/InterfacePtr.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

/** Keeps one record on one line: tabs, line breaks and backslashes are escaped. */
void AppendEscaped(std::string& out, const std::string& text)
{
    // The backslash is escaped too, so that a tab, written \t, differs from a backslash followed
    // by t, written \\t. Going byte by byte suits UTF-8, whose multi-byte characters contain no
    // ASCII bytes.
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
}

std::string UtcTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis));
    return buf;
}

std::string SettingsFile() { return VelmarDataFolder() + "/" + VelmarLogConfig::kFileName; }

// Set by the first attempt, even a failed one, so queries do not go back to the file each time.
bool gSettingsRead = false;
/** The fault of the settings last reported; each new one is reported once. */
std::string gReportedFault;

void EnsureSettingsRead()
{
    if (!gSettingsRead)
        VelmarReloadLogSettings();
}

} // namespace

// Clearing the reported fault as well lets the next session report the same fault again.
void VelmarForgetLogSettings()
{
    gSettingsRead = false;
    gReportedFault.clear();
    VelmarSessionLogConfig() = VelmarLogConfig();
}

bool VelmarReloadLogSettings()
{
    gSettingsRead = true;
    const std::string file = SettingsFile();
    VelmarLogConfig& config = VelmarSessionLogConfig();
    const bool changed = config.Load(file);
    // At start-up too, and again only when the fault is another one.
    const std::string fault = config.State() != 0 ? config.Fault() : std::string();
    if (!fault.empty() && fault != gReportedFault)
        std::cerr << "velmar-common: " << file << ": " << fault << "; the log levels stay as they were\n";
    // Stored even when empty, so a fault that is mended and then comes back is reported again.
    gReportedFault = fault;
    return changed;
}

void VelmarCommonImpl::VelmarLog(int32 level, const PMString& productCode, const PMString& version,
                                 const PMString& sourcePath, int32 line, const PMString& message)
{
    const std::string folder = VelmarDataFolder();
    if (folder.empty())
        return;
    std::string record = UtcTimestamp();
    record += '\t';
    record += std::to_string(level);
    // The fields are time, level, product code, version, source path, line and message. The two
    // numbers need no escaping.
    for (const PMString* field : {&productCode, &version, &sourcePath}) {
        record += '\t';
        AppendEscaped(record, field->GetUTF8String());
    }
    record += '\t';
    record += std::to_string(line);
    record += '\t';
    AppendEscaped(record, message.GetUTF8String());
    record += '\n';

    // One write of a whole line, so records of several writers never interleave.
    const std::string file = folder + "/" + kLogFileName;
    // O_APPEND places the write at the current end of the file, even if another process has added
    // to it. If the open fails, the record is dropped.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, record.data(), record.size());
    (void)written;
    ::close(fd);
}

int32 VelmarLogSettingsImpl::GetLogSettingsState() const
{
    EnsureSettingsRead();
    return VelmarSessionLogConfig().State();
}

uint16 VelmarLogSettingsImpl::GetLogLevel(const PMString& productCode) const
{
    EnsureSettingsRead();
    return VelmarSessionLogConfig().LevelFor(productCode.GetUTF8String());
}

// The task manager was given this object, so the task must be removed before the object goes.
VelmarSettingsWatcher::~VelmarSettingsWatcher()
{
    if (scheduled_)
        Shutdown();
}

void VelmarSettingsWatcher::Startup()
{
    // The result is ignored: the first read is not broadcast, even if it changes the levels.
    VelmarReloadLogSettings();
    if (!gVelmarSession)
        return;
    InterfacePtr<IIdleTaskManager> tasks(gVelmarSession, IID_IIDLETASKMANAGER);
    if (!tasks)
        return;
    tasks->AddTask(this, kIntervalMs);
    // Set only once the task is added, so Shutdown does nothing after a start without a session or
    // task manager.
    scheduled_ = true;
}

void VelmarSettingsWatcher::Shutdown()
{
    if (!scheduled_ || !gVelmarSession)
        return;
    if (InterfacePtr<IIdleTaskManager> tasks(gVelmarSession, IID_IIDLETASKMANAGER); tasks)
        tasks->RemoveTask(this);
    scheduled_ = false;
}

uint32 VelmarSettingsWatcher::RunTask()
{
    // The reload comes first and needs no session. Whoever asks for a level on receiving the
    // message gets the new one.
    if (VelmarReloadLogSettings() && gVelmarSession) {
        InterfacePtr<IWorkspace> workspace(gVelmarSession->QueryWorkspace());
        if (InterfacePtr<ISubject> subject(workspace.get(), IID_ISUBJECT); subject)
            subject->Change(kVelmarLogSettingsChangedMessage, IID_IVELMARCOMMON, nullptr);
    }
    return kIntervalMs;
}
