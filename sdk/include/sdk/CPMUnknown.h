#pragma once
// Base for implementations: the three basic operations go to the owning boss.

#include <sdk/IPMUnknown.h>

template <class Interface>
class CPMUnknown : public Interface {
public:
    explicit CPMUnknown(IPMUnknown* boss) : boss_(boss) {}

    IPMUnknown* QueryInterface(PMIID iid) const override { return boss_->QueryInterface(iid); }
    void AddRef() const override { boss_->AddRef(); }
    void Release() const override { boss_->Release(); }

protected:
    ~CPMUnknown() = default;
    /** The owning boss; valid as long as this implementation. */
    IPMUnknown* Boss() const { return boss_; }

private:
    IPMUnknown* boss_;
};
