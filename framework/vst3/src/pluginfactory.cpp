/*
 * Keeps a list of plug-in classes and serves it to a host through the factory interfaces.
 * Registration stores each class's 8-bit info, a UTF-16 copy built at once, and its create
 * function with context. The getClassInfo calls read entries by index in registration order.
 * createInstance takes the first entry whose class id matches, creates an object and queries the
 * asked interface on it.
 */
#include "public.sdk/source/main/pluginfactory.h"

#include <cstring>

namespace Steinberg {

// The destructor resets this to null when it points at the factory being destroyed.
CPluginFactory* gPluginFactory = nullptr;

namespace {

// Copies a zero-terminated 8-bit text into a fixed field, cut to fit, zero-filled.
template <std::size_t N>
void copy_text(char8 (&dst)[N], const char8* src) {
    std::memset(dst, 0, N);
    if (!src) return;
    std::size_t n = ::strnlen(src, N - 1);
    std::memcpy(dst, src, n);
}

// UTF-8 text of a fixed field to a UTF-16 field.
template <std::size_t N, std::size_t M>
void widen_text(char16 (&dst)[N], const char8 (&src)[M]) {
    std::memset(dst, 0, sizeof(dst));
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    std::size_t i = 0, o = 0;
    // Stops at the source's terminator, at its end, or when one output slot is left, so the zero
    // from the memset ends the result.
    while (i < M && s[i] != 0 && o + 1 < N) {
        unsigned char b = s[i];
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) c = b;
        else if ((b & 0xE0) == 0xC0) len = 2;
        else if ((b & 0xF0) == 0xE0) len = 3;
        else if ((b & 0xF8) == 0xF0) len = 4;
        if (len > 1) {
            // A sequence running past the end of the field counts as bad.
            bool ok = i + len <= M;
            char32_t v = b & (0x7F >> len);
            for (std::size_t k = 1; ok && k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (s[i + k] & 0x3F);
            }
            if (ok) c = v;
            else len = 1;
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // A surrogate pair needs two slots besides the terminator; with N = 4 and o = 2 it
            // would not fit, so widening stops rather than writing half a pair.
            if (o + 2 >= N) break;
            c -= 0x10000;
            dst[o++] = static_cast<char16>(0xD800 + (c >> 10));
            dst[o++] = static_cast<char16>(0xDC00 + (c & 0x3FF));
        } else {
            dst[o++] = static_cast<char16>(c > 0x10FFFF ? 0xFFFD : c);
        }
        i += len;
    }
}

}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
    if (gPluginFactory == this) gPluginFactory = nullptr;
}

// Without both info and a create function nothing is stored. An already registered class id is not
// rejected; createInstance uses the first matching entry.
bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    ClassEntry entry{};
    entry.info2 = *info;
    entry.create = createFunc;
    entry.context = context;
    PClassInfoW& w = entry.infoW;
    std::memcpy(w.cid, info->cid, sizeof(TUID));
    w.cardinality = info->cardinality;
    // category and subCategories are 8-bit in both structures and are copied byte for byte, while
    // the text fields are converted from UTF-8 to UTF-16.
    std::memcpy(w.category, info->category, sizeof(w.category));
    widen_text(w.name, info->name);
    w.classFlags = info->classFlags;
    std::memcpy(w.subCategories, info->subCategories, sizeof(w.subCategories));
    widen_text(w.vendor, info->vendor);
    widen_text(w.version, info->version);
    widen_text(w.sdkVersion, info->sdkVersion);
    classes.push_back(entry);
    return true;
}

// Fills only cid, cardinality, category and name; the other PClassInfo2 fields stay zero, so the
// UTF-16 copy gets empty vendor, version and SDK version.
bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context) {
    if (!info) return false;
    PClassInfo2 info2{};
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    std::memcpy(info2.category, info->category, sizeof(info2.category));
    std::memcpy(info2.name, info->name, sizeof(info2.name));
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::isRegistered(const FUID& cid) {
    for (const ClassEntry& c : classes)
        if (FUnknownPrivate::iidEqual(c.info2.cid, cid.data)) return true;
    return false;
}

void CPluginFactory::removeAllClasses() { classes.clear(); }

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // All four ids give the same IPluginFactory3 pointer plus a reference; a null id ends in
    // kNoInterface with *obj cleared.
    if (_iid && (FUnknownPrivate::iidEqual(_iid, FUnknown::iid.data) ||
                 FUnknownPrivate::iidEqual(_iid, IPluginFactory::iid.data) ||
                 FUnknownPrivate::iidEqual(_iid, IPluginFactory2::iid.data) ||
                 FUnknownPrivate::iidEqual(_iid, IPluginFactory3::iid.data))) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 PLUGIN_API CPluginFactory::release() {
    const int32 left = refCount.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(left);
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info) return kInvalidArgument;
    // Valid indexes run from 0 to countClasses() - 1 in registration order; anything else gives
    // kInvalidArgument.
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& c = classes[static_cast<std::size_t>(index)].info2;
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    std::memcpy(info->name, c.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info) return kInvalidArgument;
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes[static_cast<std::size_t>(index)].info2;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info) return kInvalidArgument;
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes[static_cast<std::size_t>(index)].infoW;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !_iid) return kInvalidArgument;
    for (const ClassEntry& c : classes) {
        if (!FUnknownPrivate::iidEqual(c.info2.cid, cid)) continue;
        FUnknown* instance = c.create(c.context);
        if (!instance) return kOutOfMemory;
        const tresult result = instance->queryInterface(_iid, obj);
        // The factory drops its own reference right after the query; the caller holds the object
        // only through what queryInterface placed in *obj.
        instance->release();
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

// The host context is not used.
tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/) { return kNotImplemented; }

}  // namespace Steinberg
