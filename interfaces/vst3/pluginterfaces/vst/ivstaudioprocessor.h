// The audio processor: arrangements, set-up and the process call (published in
// pluginterfaces/vst/ivstaudioprocessor.h).
#pragma once

#include <cstddef>

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace Steinberg::Vst {

// Declared only, since ProcessData holds nothing but pointers to them; IEventList and
// ProcessContext are defined in ivstevents.h and ivstprocesscontext.h.
class IParameterChanges;
class IEventList;
struct ProcessContext;

namespace PlugType {
// A '|' separates the main category from a narrower one, so "Fx|Delay" reads Fx, then Delay.
constexpr CString kFx = "Fx";
constexpr CString kFxDynamics = "Fx|Dynamics";
constexpr CString kFxFilter = "Fx|Filter";
constexpr CString kFxDelay = "Fx|Delay";
constexpr CString kFxReverb = "Fx|Reverb";
constexpr CString kFxDistortion = "Fx|Distortion";
constexpr CString kFxModulation = "Fx|Modulation";
}  // namespace PlugType

enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };
// These are the values of symbolicSampleSize in ProcessSetup and ProcessData and the argument of
// canProcessSampleSize.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch, kOffline };

static constexpr uint32 kNoTail = 0;
// kInfiniteTail is the largest uint32, which keeps it apart from kNoTail (0) and from ordinary
// sample counts that getTailSamples returns.
static constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

// Three int32 fields fill 12 bytes; sampleRate needs 8-byte alignment, so 4 padding bytes put it
// at 16 and make the struct 24 bytes, as asserted.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 && offsetof(ProcessSetup, sampleRate) == 16);

// numChannels takes 4 bytes, then 4 padding bytes come before the 64-bit silenceFlags at 8; the
// pointer union sits at 16.
struct AudioBusBuffers {
    int32 numChannels = 0;
    uint64 silenceFlags = 0;
    // Which member holds the channel pointers follows symbolicSampleSize in ProcessData: kSample32
    // or kSample64.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
    // Both members are pointers of the same size, so clearing channelBuffers64 clears the storage
    // that channelBuffers32 shares.
    AudioBusBuffers() : channelBuffers64(nullptr) {}
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16);

// Five int32 fields take 20 bytes; 4 padding bytes align inputs to 24, and seven 8-byte pointers
// then end the struct at 80.
struct ProcessData {
    int32 processMode = 0;
    int32 symbolicSampleSize = kSample32;
    int32 numSamples = 0;
    int32 numInputs = 0;
    int32 numOutputs = 0;
    // inputs and outputs point to arrays of numInputs and numOutputs bus records.
    AudioBusBuffers* inputs = nullptr;
    AudioBusBuffers* outputs = nullptr;
    IParameterChanges* inputParameterChanges = nullptr;
    IParameterChanges* outputParameterChanges = nullptr;
    IEventList* inputEvents = nullptr;
    IEventList* outputEvents = nullptr;
    ProcessContext* processContext = nullptr;
};
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);

class IAudioProcessor : public FUnknown {
public:
    // inputs holds numIns arrangements and outputs holds numOuts, one for each bus.
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;

    static constexpr FUID iid{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};
};

// Which process-context fields the processor needs.
class IProcessContextRequirements : public FUnknown {
public:
    // Single-bit flags that are ORed into the value getProcessContextRequirements returns, each
    // naming a group of ProcessContext fields.
    enum Flags : uint32 {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };
    virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;

    static constexpr FUID iid{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0};
};

}  // namespace Steinberg::Vst
