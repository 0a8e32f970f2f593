// Our own FObject, String, plug-in factory and stream adapters.
#include <gtest/gtest.h>

#include <cstring>

#include "base/source/fobject.h"
#include "base/source/fstring.h"
#include "hux/vst3/stream.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "vst3_host.h"

using namespace vst3host;

// A character outside the BMP goes through a UTF-16 surrogate pair and a four-byte UTF-8 sequence,
// and the round trip must restore it exactly.
TEST(Vst3String, Utf16ToUtf8AndBack) {
    sb::String s(u"h\u00e9llo \U0001F600");
    ASSERT_TRUE(s.toMultiByte(sb::kCP_Utf8));
    EXPECT_STREQ(s.text8(), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    ASSERT_TRUE(s.toWideString(sb::kCP_Utf8));
    EXPECT_EQ(std::u16string(s.text16()), u"h\u00e9llo \U0001F600");

    const char16_t lone[] = {u'a', 0xD800, u'b', 0};  // unpaired surrogate
    sb::String bad(lone);
    bad.toMultiByte(sb::kCP_Utf8);
    // The literal is split so that \xBD does not also swallow the b as a hex digit. The unpaired
    // surrogate becomes the replacement character U+FFFD.
    EXPECT_STREQ(bad.text8(), "a\xEF\xBF\xBD" "b");
    sb::String cut("x\xC3");  // cut multi-byte sequence
    cut.toWideString(sb::kCP_Utf8);
    // A multi-byte sequence cut short at the end of the input also becomes U+FFFD, and the leading
    // x is kept.
    EXPECT_EQ(std::u16string(cut.text16()), u"x\uFFFD");
}

namespace {
// The destructor count is static and shared by every test, so each test compares it against a
// value read beforehand.
struct Counted : sb::FObject {
    static inline int destroyed = 0;
    ~Counted() override { ++destroyed; }
};
// The new object is returned as an FUnknown through its IDependent base, holding the single
// reference it was created with.
sb::FUnknown* make_counted(void*) { return static_cast<sb::IDependent*>(new Counted); }
}  // namespace

// A new object starts with one reference, and a successful query adds one. A refused query writes
// null into the out pointer, and the second release destroys the object.
TEST(Vst3FObject, CountsAndAnswersItsInterfaces) {
    auto* o = new Counted;
    EXPECT_EQ(o->getRefCount(), 1);
    void* obj = nullptr;
    ASSERT_EQ(o->queryInterface(sb::IDependent::iid.data, &obj), sb::kResultOk);
    EXPECT_EQ(o->getRefCount(), 2);
    EXPECT_EQ(o->queryInterface(sv::IComponent::iid.data, &obj), sb::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_STREQ(o->isA(), "FObject");
    EXPECT_TRUE(o->isTypeOf("FObject"));
    EXPECT_EQ(o->release(), 1u);
    const int before = Counted::destroyed;
    EXPECT_EQ(o->release(), 0u);
    EXPECT_EQ(Counted::destroyed, before + 1);
}

// The factory turns the class's UTF-8 name into UTF-16 for the Unicode info, and index 1 is out of
// range. When createInstance is asked for an interface the object lacks, it releases the new
// object instead of leaking it.
TEST(Vst3Factory, DerivesUnicodeInfoAndCreatesInstances) {
    sb::PFactoryInfo fi{};
    std::strcpy(fi.vendor, "V");
    fi.flags = sb::PFactoryInfo::kUnicode;
    auto* f = new sb::CPluginFactory(fi);
    sb::PClassInfo2 ci{};
    const sb::FUID cid(1, 2, 3, 4);
    std::memcpy(ci.cid, cid.data, 16);
    ci.cardinality = sb::PClassInfo::kManyInstances;
    std::strcpy(ci.category, "Audio Module Class");
    std::strcpy(ci.name, "na\xC3\xAFve");
    std::strcpy(ci.subCategories, "Fx");
    std::strcpy(ci.version, "0.11.0");
    ASSERT_TRUE(f->registerClass(&ci, &make_counted));
    EXPECT_TRUE(f->isRegistered(cid));
    sb::PClassInfoW w{};
    ASSERT_EQ(f->getClassInfoUnicode(0, &w), sb::kResultOk);
    EXPECT_EQ(std::u16string(w.name), u"na\u00efve");
    EXPECT_EQ(std::u16string(w.version), u"0.11.0");
    EXPECT_STREQ(w.category, "Audio Module Class");
    EXPECT_EQ(f->getClassInfoUnicode(1, &w), sb::kInvalidArgument);
    void* obj = nullptr;
    const int before = Counted::destroyed;
    ASSERT_EQ(f->createInstance(cid.data, sb::IDependent::iid.data, &obj), sb::kResultOk);
    static_cast<sb::FUnknown*>(obj)->release();
    EXPECT_EQ(Counted::destroyed, before + 1);
    ASSERT_EQ(f->createInstance(cid.data, sv::IComponent::iid.data, &obj), sb::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Counted::destroyed, before + 2);  // the refused instance is not leaked
    EXPECT_EQ(f->setHostContext(nullptr), sb::kNotImplemented);
    EXPECT_EQ(f->release(), 0u);
}

// Reading 7 bytes with at most 3 per stream call takes 3 + 3 + 1, so the adapter loops over short
// reads. Only 1 byte is then left, so a read of 2 fails. A stream that fails partway also makes
// the read report failure.
TEST(Vst3Streams, ReadFailureAndShortReads) {
    MemoryStream m(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    m.max_per_call = 3;
    hux::vst3::IBStreamInputStream in(&m);
    std::uint8_t buf[8] = {};
    ASSERT_TRUE(in.read(buf, 7));
    EXPECT_EQ(buf[6], 7);
    EXPECT_FALSE(in.read(buf, 2));  // only one byte left
    MemoryStream failing(std::vector<std::uint8_t>(16, 9));
    failing.fail_after = 4;
    hux::vst3::IBStreamInputStream in2(&failing);
    EXPECT_FALSE(in2.read(buf, 8));
}

// With at most 2 bytes per call, the first 4 bytes are written. The second write runs into the
// stream's failure, and after that the adapter makes no more stream calls at all.
TEST(Vst3Streams, WriteStopsAtTheFirstFailure) {
    MemoryStream m;
    m.max_per_call = 2;
    m.fail_after = 5;
    hux::vst3::IBStreamOutputStream out(&m);
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    out.write(bytes, 4);
    EXPECT_FALSE(out.failed());
    out.write(bytes, 4);
    EXPECT_TRUE(out.failed());
    const int calls = m.calls;
    out.write(bytes, 1);
    EXPECT_EQ(m.calls, calls);  // nothing more is offered
}
