#pragma once
// What a front end presents for the host core: so far, alerts.

#include <sdk/IDs.h>

#include <ostream>
#include <string>
#include <vector>

namespace pagehost {

/** An alert as the front end shows it: texts already translated. */
struct Alert {
    enum class Kind { Error, Modal };
    Kind kind = Kind::Modal;
    std::string text;
    std::vector<std::string> buttons;
    int16 defaultButton = 1;
    int16 cancelButton = 1;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    /** Shows `alert` until the person closes it; answers the 1-based button chosen. */
    virtual int16 ShowAlert(const Alert& alert) = 0;
};

/**
 * The front end without a window: prints each alert to `out` as one line
 * "alert: TEXT" (line breaks written as \n), answers its default button and
 * keeps it for tests.
 */
class HeadlessFrontEnd final : public FrontEnd {
public:
    explicit HeadlessFrontEnd(std::ostream& out) : out_(out) {}

    int16 ShowAlert(const Alert& alert) override;

    const std::vector<Alert>& Alerts() const { return alerts_; }
    /** The texts of the alerts shown so far, in order. */
    std::vector<std::string> AlertTexts() const;
    void ClearAlerts() { alerts_.clear(); }

private:
    std::ostream& out_;
    std::vector<Alert> alerts_;
};

} // namespace pagehost
