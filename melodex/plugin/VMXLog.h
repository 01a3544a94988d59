#pragma once
// Error log records through the maker's shared services.
//
// A record of level L is made only when the current log level, fetched from
// the shared services, is at least L. The level is 0 until the first refresh,
// so nothing is logged before it. Without the shared services nothing is
// logged and nothing fails. Main thread only.

#include "plugin/VMXID.h"

#include <sdk/PMString.h>

class IVelmarCommon;

/** The shared services of the session workspace, with a reference; null without a session or the sibling. */
IVelmarCommon* VMXQueryVelmarCommon();

/** The current log level. */
uint16 VMXGetLogLevel();
void VMXSetLogLevel(uint16 level);

/** Writes a record of `level` for the site `source`:`line` when the current level allows it. */
void VMXLogRecord(uint16 level, const char* source, int32 line, const PMString& message);

// The site is where the macro stands: its source file, as the build names it
// (relative to the repository), and its line.

/** A missing interface or object at this site: level 30, empty message. */
#define VMX_LOG_FAILURE() VMXLogRecord(kVMXLogLevelError, __FILE__, __LINE__, kNullString)
/** A failure with a short message at this site: level 20. */
#define VMX_LOG_MESSAGE(text) \
    VMXLogRecord(kVMXLogLevelInfo, __FILE__, __LINE__, PMString((text), PMString::kNoTranslate))
