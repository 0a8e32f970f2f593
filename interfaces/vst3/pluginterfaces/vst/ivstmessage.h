// Messages between connected objects (published in pluginterfaces/vst/ivstmessage.h).
#pragma once

#include "pluginterfaces/vst/ivstattributes.h"

namespace Steinberg::Vst {

// getMessageID and setMessageID read and set the id text; the data itself travels in the
// IAttributeList returned by getAttributes.
class IMessage : public FUnknown {
public:
    virtual FIDString PLUGIN_API getMessageID() = 0;
    virtual void PLUGIN_API setMessageID(FIDString id) = 0;
    virtual IAttributeList* PLUGIN_API getAttributes() = 0;

    static constexpr FUID iid{0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613};
};

class IConnectionPoint : public FUnknown {
public:
    // connect and disconnect take the peer connection point; notify takes one IMessage.
    virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API notify(IMessage* message) = 0;

    static constexpr FUID iid{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};
};

}  // namespace Steinberg::Vst
