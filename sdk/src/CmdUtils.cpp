/*
 * Creates commands by class and passes them to the host; a null command or an absent host gives
 * kFailure.
 */
#include <sdk/CmdUtils.h>
#include <sdk/HostIDs.h>
#include <sdk/HostRuntime.h>

ICommand* CmdUtils::CreateCommand(ClassID cls) { return CreateObject2<ICommand>(cls, IID_ICOMMAND); }

ErrorCode CmdUtils::ProcessCommand(ICommand* command)
{
    IHostRuntime* runtime = HostRuntime::Get();
    return runtime && command ? runtime->ProcessCommand(command) : kFailure;
}
