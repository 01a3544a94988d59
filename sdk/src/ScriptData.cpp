/*
 * Stores one value at a time, tagged with its kind. Setters clear the old value before storing the
 * new one, and getters check the kind first, returning kFailure with the output untouched on a
 * mismatch.
 */
#include <sdk/ScriptData.h>

void ScriptData::Clear() { *this = ScriptData(); }

void ScriptData::SetPMString(const PMString& text)
{
    Clear();
    kind_ = Kind::kString;
    text_ = text;
}

void ScriptData::SetBoolean(bool16 value)
{
    Clear();
    kind_ = Kind::kBoolean;
    number_ = value ? 1 : 0;
}

void ScriptData::SetInt16(int16 value)
{
    Clear();
    kind_ = Kind::kInt16;
    number_ = value;
}

void ScriptData::SetNumber(double value)
{
    Clear();
    kind_ = Kind::kNumber;
    number_ = value;
}

void ScriptData::SetList(const K2Vector<ScriptData>& items)
{
    // The copy comes before Clear because the given items may lie inside this object's own list,
    // which Clear destroys.
    std::vector<ScriptData> copy(items.begin(), items.end());
    Clear();
    kind_ = Kind::kList;
    items_ = std::move(copy);
}

ErrorCode ScriptData::GetPMString(PMString& text) const
{
    if (kind_ != Kind::kString)
        return kFailure;
    text = text_;
    return kSuccess;
}

ErrorCode ScriptData::GetBoolean(bool16* value) const
{
    if (kind_ != Kind::kBoolean || !value)
        return kFailure;
    *value = number_ != 0 ? 1 : 0;
    return kSuccess;
}

ErrorCode ScriptData::GetInt16(int16* value) const
{
    if (kind_ != Kind::kInt16 || !value)
        return kFailure;
    *value = int16(number_);
    return kSuccess;
}

ErrorCode ScriptData::GetNumber(double* value) const
{
    // An int16 widens to a double, so a stored 5 reads as 5.0. The reverse is refused: GetInt16
    // fails on a stored number.
    if ((kind_ != Kind::kNumber && kind_ != Kind::kInt16) || !value)
        return kFailure;
    *value = number_;
    return kSuccess;
}

ErrorCode ScriptData::GetList(K2Vector<ScriptData>& items) const
{
    if (kind_ != Kind::kList)
        return kFailure;
    // The output is replaced only once the full copy exists.
    K2Vector<ScriptData> out;
    out.reserve(items_.size());
    for (const ScriptData& item : items_)
        out.push_back(item);
    items = std::move(out);
    return kSuccess;
}
