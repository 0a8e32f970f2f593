/*
 * Gives FObject reference counting and interface lookup. queryInterface answers three ids with the
 * same IDependent pointer and takes a reference for the caller. release deletes the object when
 * its count reaches zero. deferUpdate and changed both reach updateDone within the same call.
 */
#include "base/source/fobject.h"

namespace Steinberg {

// Our own class id for FObject; only this module compares against it.
const FUID FObject::iid{0x68756678, 0x46416F62, 0x6A656374, 0x00000001};

FObject::~FObject() = default;

tresult PLUGIN_API FObject::queryInterface(const TUID _iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (_iid && (FUnknownPrivate::iidEqual(_iid, FUnknown::iid.data) ||
                 FUnknownPrivate::iidEqual(_iid, IDependent::iid.data) ||
                 FUnknownPrivate::iidEqual(_iid, FObject::iid.data))) {
        addRef();
        *obj = static_cast<IDependent*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FObject::addRef() { return static_cast<uint32>(refCount.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32 PLUGIN_API FObject::release() {
    // Acquire-release on the decrement lets the thread that reaches zero see every other holder's
    // writes before delete; the increment in addRef needs no ordering.
    const int32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(left);
}

void FObject::addDependent(IDependent*) {}
void FObject::removeDependent(IDependent*) {}
void FObject::changed(int32 msg) { updateDone(msg); }
void FObject::deferUpdate(int32 msg) { changed(msg); }

}  // namespace Steinberg
