#pragma once
// Base for command implementations: keeps the name, the item list, the
// undoability, the state and the error; a command overrides the do step and
// what else it needs. Built with the owning boss, like every implementation.

#include <sdk/CPMUnknown.h>
#include <sdk/ICommand.h>

#include <optional>

class Command : public CPMUnknown<ICommand> {
public:
    explicit Command(IPMUnknown* boss);

    PMString GetName() const override;
    void SetName(const PMString& name) override;
    const UIDList* GetItemList() const override;
    void SetItemList(const UIDList& list) override;
    void SetUndoability(Undoability undoability) override;
    Undoability GetUndoability() const override;
    CommandState GetCommandState() const override;
    ErrorCode GetErrorCode() const override;
    ErrorCode DoImmediate() override;

    /** By default a command joins nothing. */
    bool16 Join(ICommand* next) override;
    /** By default a command may run while memory is short. */
    bool16 LowMemIsOK() const override;

    virtual ~Command();

    ErrorCode DoDynamic() override;

protected:
    /** The do step: makes the command's changes; reports a failure through SetErrorCode. */
    virtual void Do() = 0;
    /** Tells the observers of the changed objects; runs after a do step without an error. By default nothing. */
    virtual void DoNotify();
    /** Takes the changes of the do step back. */
    virtual void Undo() = 0;
    /** Makes the changes again after Undo. */
    virtual void Redo() = 0;

    /** Sets the error that the current step leaves (kSuccess clears it). */
    void SetErrorCode(ErrorCode error) { error_ = error; }
    void SetCommandState(CommandState state) { state_ = state; }

    /**
     * A name for a command that has none, made when it has run: a new string
     * that the caller takes over, or null for no name. By default null.
     */
    virtual PMString* CreateName();
    /** Aims the command before its do step (the item list given stands by default). */
    virtual void SetUpTarget();

private:
    ErrorCode RunDo();
    void NameIfUnnamed();

    std::optional<PMString> name_;
    std::optional<UIDList> itemList_;
    Undoability undoability_ = kRegularUndo;
    CommandState state_ = kNotDone;
    ErrorCode error_ = kSuccess;
};
