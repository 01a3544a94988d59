#pragma once
// What widgets tell their observers: protocols and change codes.

#include <sdk/IDs.h>

/** Protocol of an icon button's notifications. */
inline constexpr PMIID IID_ITRIGGERCONTROLDATA{0x62B};
/** Protocol of a drop-down list's notifications (its string list's interface). */
inline constexpr PMIID IID_ISTRINGLISTCONTROLDATA{0x637};

/** An icon button was pressed. */
inline constexpr MessageID kButtonPressedMessage{0x768};
/** A drop-down list's selection changed, as a person's choice. */
inline constexpr MessageID kSelectionChangedMessage{0x775};
/** A drop-down list's strings changed (filling never looks like a choice). */
inline constexpr MessageID kListChangedMessage{0x776};
