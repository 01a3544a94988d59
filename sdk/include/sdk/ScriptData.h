#pragma once
// A value exchanged between scripts and script providers: nothing, a string,
// a 16-bit boolean, a 16-bit integer, a number, or a list of values. Each
// getter succeeds only for a value of its own kind and then answers 0; any
// other kind leaves the output as it was and answers kFailure.

#include <sdk/ErrorCode.h>
#include <sdk/K2Vector.h>
#include <sdk/PMString.h>

#include <vector>

class ScriptData {
public:
    enum class Kind : uint8 {
        kEmpty,
        kString,
        kBoolean,
        kInt16,
        /** Any other number: what a script passed that fits no 16-bit integer. */
        kNumber,
        kList,
    };

    /** An empty value. */
    ScriptData() = default;

    Kind GetKind() const { return kind_; }
    bool IsEmpty() const { return kind_ == Kind::kEmpty; }
    void Clear();

    void SetPMString(const PMString& text);
    void SetBoolean(bool16 value);
    void SetInt16(int16 value);
    void SetNumber(double value);
    void SetList(const K2Vector<ScriptData>& items);

    ErrorCode GetPMString(PMString& text) const;
    /** Nonzero means true. */
    ErrorCode GetBoolean(bool16* value) const;
    ErrorCode GetInt16(int16* value) const;
    ErrorCode GetNumber(double* value) const;
    ErrorCode GetList(K2Vector<ScriptData>& items) const;

    bool operator==(const ScriptData&) const = default;

private:
    Kind kind_ = Kind::kEmpty;
    PMString text_;
    double number_ = 0;
    std::vector<ScriptData> items_;
};
