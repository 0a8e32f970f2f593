// MIDI controller numbers used by IMidiMapping (published in pluginterfaces/vst/ivstmidicontrollers.h).
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst {

enum ControllerNumbers : int16 {
    kCtrlBankSelectMSB = 0,
    kCtrlModWheel = 1,
    kCtrlBreath = 2,
    kCtrlFoot = 4,
    kCtrlPortaTime = 5,
    kCtrlDataEntryMSB = 6,
    kCtrlVolume = 7,
    kCtrlBalance = 8,
    kCtrlExpression = 11,
    kCtrlSustainOnOff = 64,
    kCtrlAllSoundsOff = 120,
    kCtrlResetAllCtrlers = 121,
    kCtrlLocalCtrlOnOff = 122,
    kCtrlAllNotesOff = 123,
    // kAfterTouch and kPitchBend sit at 128 and 129, past the 0 to 127 range of MIDI controller
    // numbers, so they get numbers of their own.
    kAfterTouch = 128,
    kPitchBend = 129,
    // One past the highest number, 130, so it can size a table indexed by these values.
    kCountCtrlNumber = 130,
};

}  // namespace Steinberg::Vst
