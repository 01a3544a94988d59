#pragma once
// Creating commands and handing them to the host's command processor. Main thread only.

#include <sdk/ErrorCode.h>
#include <sdk/ICommand.h>

class CmdUtils {
public:
    /** A new command boss of class `cls` as its ICommand, with a reference for the caller; null when there is none. */
    static ICommand* CreateCommand(ClassID cls);

    /**
     * Runs `command` (see ICommand::DoImmediate); the host then saves the data
     * that is marked dirty once it is idle (never within this call). Answers the command's error: kSuccess when it
     * succeeded, kFailure for a null command or when no host runs.
     */
    static ErrorCode ProcessCommand(ICommand* command);
};
