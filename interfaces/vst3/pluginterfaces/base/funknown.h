// The root interface FUnknown, interface ids and result codes (published in
// pluginterfaces/base/funknown.h). On Linux the ids are not COM-compatible: each of
// the four 32-bit words of an id is stored most significant byte first.
#pragma once

#include <cstring>

#include "pluginterfaces/base/ftypes.h"

namespace Steinberg {

// Result codes on non-COM platforms.
enum : int32 {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// Sixteen id bytes as hosts compare them.
using TUID = int8[16];

// An interface or class id. Built from four 32-bit words; the bytes are the words in
// big-endian order (the Linux layout).
class FUID {
public:
    constexpr FUID() : data{} {}
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) : data{} {
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                data[w * 4 + b] = static_cast<int8>(static_cast<uint8>(words[w] >> (24 - 8 * b)));
    }
    static FUID fromTUID(const TUID uid) {
        FUID id;
        if (uid) std::memcpy(id.data, uid, sizeof(TUID));
        return id;
    }

    const TUID& toTUID() const { return data; }
    operator const int8*() const { return data; }
    void toTUID(TUID result) const { std::memcpy(result, data, sizeof(TUID)); }
    bool isValid() const {
        for (int8 b : data)
            if (b != 0) return true;
        return false;
    }
    uint32 getLong1() const { return word(0); }
    uint32 getLong2() const { return word(1); }
    uint32 getLong3() const { return word(2); }
    uint32 getLong4() const { return word(3); }

    bool operator==(const FUID& other) const { return std::memcmp(data, other.data, sizeof(TUID)) == 0; }
    bool operator!=(const FUID& other) const { return !(*this == other); }

    TUID data;

private:
    uint32 word(int w) const {
        uint32 v = 0;
        for (int b = 0; b < 4; ++b) v = (v << 8) | static_cast<uint8>(data[w * 4 + b]);
        return v;
    }
};
static_assert(sizeof(FUID) == 16);

namespace FUnknownPrivate {
inline bool iidEqual(const void* iid1, const void* iid2) { return std::memcmp(iid1, iid2, sizeof(TUID)) == 0; }
}  // namespace FUnknownPrivate

// Every interface: reference counting and interface query.
class FUnknown {
public:
    virtual tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;

    static constexpr FUID iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
};

// Holds one counted reference to an interface.
template <class I>
class IPtr {
public:
    IPtr() = default;
    IPtr(I* p, bool addRef = true) : ptr(p) {
        if (ptr && addRef) ptr->addRef();
    }
    IPtr(const IPtr& other) : ptr(other.ptr) {
        if (ptr) ptr->addRef();
    }
    IPtr(IPtr&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    ~IPtr() {
        if (ptr) ptr->release();
    }
    IPtr& operator=(I* p) {
        if (p != ptr) {
            if (p) p->addRef();
            if (ptr) ptr->release();
            ptr = p;
        }
        return *this;
    }
    IPtr& operator=(const IPtr& other) { return *this = other.ptr; }
    IPtr& operator=(IPtr&& other) noexcept {
        if (this != &other) {
            if (ptr) ptr->release();
            ptr = other.ptr;
            other.ptr = nullptr;
        }
        return *this;
    }
    I* get() const { return ptr; }
    I* operator->() const { return ptr; }
    operator I*() const { return ptr; }

private:
    I* ptr = nullptr;
};

// Takes over a reference the caller already owns.
template <class I>
IPtr<I> owned(I* p) {
    return IPtr<I>(p, false);
}

}  // namespace Steinberg
