/*
 * Runs a command's steps in a fixed order and records the outcome, its name and its items. Both
 * ways of running go through RunDo and then fill in a missing name; only the immediate one
 * notifies, and only after success.
 */
#include <sdk/Command.h>

#include <memory>

Command::Command(IPMUnknown* boss) : CPMUnknown<ICommand>(boss) {}

Command::~Command() = default;

PMString Command::GetName() const { return name_.value_or(PMString()); }

void Command::SetName(const PMString& name) { name_ = name; }

// Null means no list was ever set; an empty list that was set gives a valid pointer into this
// command.
const UIDList* Command::GetItemList() const { return itemList_ ? &*itemList_ : nullptr; }

void Command::SetItemList(const UIDList& list) { itemList_ = list; }

void Command::SetUndoability(Undoability undoability) { undoability_ = undoability; }

ICommand::Undoability Command::GetUndoability() const { return undoability_; }

ICommand::CommandState Command::GetCommandState() const { return state_; }

ErrorCode Command::GetErrorCode() const { return error_; }

ErrorCode Command::DoImmediate()
{
    const ErrorCode error = RunDo();
    if (error == kSuccess)
        DoNotify();
    NameIfUnnamed();
    return error;
}

ErrorCode Command::DoDynamic()
{
    const ErrorCode error = RunDo();
    NameIfUnnamed();
    return error;
}

bool16 Command::Join(ICommand*) { return kFalse; }

bool16 Command::LowMemIsOK() const { return kTrue; }

void Command::DoNotify() {}

PMString* Command::CreateName() { return nullptr; }

void Command::SetUpTarget() {}

ErrorCode Command::RunDo()
{
    // Clearing the error first keeps an earlier run's failure from deciding this one, since the
    // result is read from error_ after Do.
    error_ = kSuccess;
    SetUpTarget();
    Do();
    state_ = error_ == kSuccess ? kDone : kFailed;
    return error_;
}

void Command::NameIfUnnamed()
{
    // A name set explicitly wins, even an empty one.
    if (name_)
        return;
    // The string from CreateName is owned here and deleted after its text is moved out; null
    // leaves the command unnamed.
    if (std::unique_ptr<PMString> name(CreateName()); name)
        name_ = std::move(*name);
}
