// Change notification between objects (published in pluginterfaces/base/idependent.h).
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {

class IDependent : public FUnknown {
public:
    virtual void PLUGIN_API update(FUnknown* changedUnknown, int32 message) = 0;

    // Codes passed as the int32 message argument of update; kStdChangeMessageLast equals
    // kWillDestroy, the highest standard code.
    enum ChangeMessage { kWillChange, kChanged, kDestroyed, kWillDestroy, kStdChangeMessageLast = kWillDestroy };

    static constexpr FUID iid{0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E};
};

}  // namespace Steinberg
