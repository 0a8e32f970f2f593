// Steinberg::FObject: the reference-counted base object of the VST3 base library, in
// the small form this project needs (reference count, class names, interface query).
#pragma once

#include <atomic>
#include <cstring>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/idependent.h"

namespace Steinberg {

using FClassID = FIDString;

class FObject : public IDependent {
public:
    FObject() = default;
    FObject(const FObject&) {}
    FObject& operator=(const FObject&) { return *this; }
    virtual ~FObject();

    // Class names: the most derived one, and whether a name is this class (or a base).
    virtual FClassID isA() const { return FObject::getFClassID(); }
    virtual bool isA(FClassID s) const { return isTypeOf(s, false); }
    virtual bool isTypeOf(FClassID s, bool /*askBaseClass*/ = true) const {
        return classIDsEqual(s, FObject::getFClassID());
    }

    int32 getRefCount() const { return refCount.load(std::memory_order_relaxed); }
    FUnknown* unknownCast() { return this; }

    // FUnknown: answers FUnknown, IDependent and FObject::iid; the last release deletes.
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IDependent and the dependency operations: this object keeps no dependents.
    void PLUGIN_API update(FUnknown* /*changedUnknown*/, int32 /*message*/) override {}
    virtual void addDependent(IDependent* dep);
    virtual void removeDependent(IDependent* dep);
    virtual void changed(int32 msg = kChanged);
    virtual void deferUpdate(int32 msg = kChanged);
    virtual void updateDone(int32 /*msg*/) {}
    virtual bool isEqualInstance(FUnknown* d) { return this == d; }

    static FClassID getFClassID() { return "FObject"; }
    static bool classIDsEqual(FClassID a, FClassID b) { return a && b && std::strcmp(a, b) == 0; }

    // Identifies an FObject behind an FUnknown pointer (private to this module).
    static const FUID iid;

protected:
    std::atomic<int32> refCount{1};
};

}  // namespace Steinberg
