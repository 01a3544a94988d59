#pragma once
// A command: one change to persistent objects, carried out by the host's
// command processor (CmdUtils::ProcessCommand). Main thread only.

#include <sdk/ErrorCode.h>
#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>
#include <sdk/UIDList.h>

class ICommand : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x1001 };

    /** How undo treats the command. The host keeps no undo history; it records the value. */
    enum Undoability : int32 {
        /** An undo step of its own, shown under the command's name. */
        kRegularUndo = 0,
        /** Undone and redone together with the step before it; no step of its own. */
        kAutoUndo = 1,
    };

    /** Where the command is in its life. */
    enum CommandState : int32 {
        kNotDone = 0,
        /** The do step ran without an error. */
        kDone = 1,
        /** The do step left an error (GetErrorCode). */
        kFailed = 2,
    };

    /** The name under which the host shows the command; empty until it has one. */
    virtual PMString GetName() const = 0;
    virtual void SetName(const PMString& name) = 0;

    /** The objects the command changes; null when it has no list. Valid until the list is set again. */
    virtual const UIDList* GetItemList() const = 0;
    virtual void SetItemList(const UIDList& list) = 0;

    virtual void SetUndoability(Undoability undoability) = 0;
    virtual Undoability GetUndoability() const = 0;

    virtual CommandState GetCommandState() const = 0;
    /** What the last do step left: kSuccess, or the error it set. */
    virtual ErrorCode GetErrorCode() const = 0;

    /**
     * Runs the do step, then (when it succeeded) the notify step, and names the
     * command when it has no name yet. For the command processor.
     */
    virtual ErrorCode DoImmediate() = 0;
    /**
     * Runs the do step without the notify step, for a change repeated while
     * the person drags; a later DoImmediate of the final state notifies.
     */
    virtual ErrorCode DoDynamic() = 0;

    /**
     * Offers the command `next` that follows this one; true when this one took
     * over its changes for undo, so that `next` needs no undo step of its own.
     */
    virtual bool16 Join(ICommand* next) = 0;
    /** True when the command may run while the host is short of memory (it frees more than it takes). */
    virtual bool16 LowMemIsOK() const = 0;

protected:
    ~ICommand() = default;
};
