// The wire codec: fields to bytes and back by type, shared bytes, frames,
// addresses; and the device's side of frames against the real layouts.
#include <gtest/gtest.h>

#include "device/frame.h"
#include "device/responder.h"
#include "device/wire.h"
#include "refkernel/hartip_device.h"
#include "tests/support/method_bench.h"

using namespace zeb;
namespace wire = device::wire;
namespace frame = device::frame;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A mask of 0 leaves the field with bytes of its own; any other mask marks the bits it takes in a
// byte shared with its neighbour.
device::Field var(const char* name, std::int32_t mask = 0) {
    device::Field f;
    f.name = name;
    f.mask = mask;
    return f;
}
// A constant carries its value itself and needs no entry in the type map; 254 goes out as the
// single byte 0xFE.
device::Field constant(std::int16_t v) {
    device::Field f;
    f.constant = true;
    f.value = v;
    return f;
}

// An encoding and a width in bytes: one byte for most of command 0's fields, three for the device
// id.
const wire::Type U1{wire::Encoding::Unsigned, 1}, U3{wire::Encoding::Unsigned, 3};

// Command 0's reply after the two status bytes, as the description lays it out.
const std::vector<device::Field> kCommand0 = {constant(254),
                                              var("manufacturer_id"),
                                              var("device_type"),
                                              var("request_preambles"),
                                              var("universal_revision"),
                                              var("transmitter_revision"),
                                              var("software_revision"),
                                              var("hardware_revision", 248),
                                              var("physical_signaling_code", 7),
                                              var("device_flags"),
                                              var("device_id")};
// Each named field of the reply needs an entry here, since the encoder refuses a field whose size
// it does not know. The two masked fields have one byte each, but 248 (the high five bits) and 7
// (the low three) put them in the same one.
const wire::Types kCommand0Types = {
    {"manufacturer_id", U1},      {"device_type", U1},       {"request_preambles", U1}, {"universal_revision", U1},
    {"transmitter_revision", U1}, {"software_revision", U1}, {"hardware_revision", U1}, {"physical_signaling_code", U1},
    {"device_flags", U1},         {"device_id", U3}};

// A value that is not a number becomes -1e300, far from the values compared here, so a decoding
// that yields no number fails the comparison.
double num(const Var& v) { return v.number().value_or(-1e300); }

}  // namespace

TEST(Wire, TypesFollowTheVariablesTypeCodeAndSize) {
    using E = wire::Encoding;
    // Packed ASCII holds four characters in three bytes: 8 characters take 6 bytes and 32 take 24,
    // while 7 fills no whole group and has no wire type. A float is four bytes even when the size
    // given is 0.
    struct Case {
        int code, size;
        std::optional<wire::Type> want;
    } cases[] = {
        {0, 0, wire::Type{E::Float, 4}},
        {2, 1, wire::Type{E::Signed, 1}},
        {3, 3, wire::Type{E::Unsigned, 3}},
        {4, 1, wire::Type{E::Unsigned, 1}},
        {4, 2, wire::Type{E::Unsigned, 2}},
        {5, 1, wire::Type{E::Unsigned, 1}},
        {6, 2, wire::Type{E::Unsigned, 2}},
        {7, 16, wire::Type{E::Ascii, 16}},
        {8, 8, wire::Type{E::PackedAscii, 6}},
        {8, 32, wire::Type{E::PackedAscii, 24}},
        {11, 3, wire::Type{E::Date, 3}},
        {1, 4, std::nullopt},
        {8, 7, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(wire::typeOf(c.code, c.size), c.want) << c.code << "/" << c.size;
}

TEST(Wire, Command0ReplySharesOneByteThroughMasks) {
    // Hardware revision 2 and signaling code 3 share a byte: 2 shifted up by three bits is 0x10,
    // and with 3 added it is 0x13. Device id 214783 is 0x0346FF, sent high byte first.
    std::vector<Var> values = {Var::i2(254), Var::i2(126), Var::i2(42), Var::i2(5), Var::i2(5),     Var::i2(4),
                               Var::i2(1),   Var::i2(2),   Var::i2(3),  Var::i2(0), Var::i4(214783)};
    Bytes want = {0xFE, 0x7E, 0x2A, 0x05, 0x05, 0x04, 0x01, 0x13, 0x00, 0x03, 0x46, 0xFF};
    EXPECT_EQ(wire::encode(kCommand0, values, kCommand0Types), want);
    // The size follows from fields and types alone, without values: eleven fields, but twelve
    // bytes, as two share one and the id takes three.
    EXPECT_EQ(wire::sizeOf(kCommand0, kCommand0Types), want.size());
    wire::Decoded d = wire::decode(kCommand0, want, kCommand0Types);
    ASSERT_EQ(d.values.size(), values.size());
    EXPECT_EQ(d.used, want.size());
    // Compared as numbers, so the integer type the decoder picks for a value does not matter here.
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(num(d.values[i]), num(values[i])) << i;
    // Fewer bytes: the fields that fit whole, and no more.
    d = wire::decode(kCommand0, std::span(want).first(11), kCommand0Types);
    // Of 11 bytes the first 9 hold ten fields, two of them in one byte. The id needs three and
    // only two are left, so it is dropped whole and its bytes are not counted as used.
    EXPECT_EQ(d.values.size(), 10u);
    EXPECT_EQ(d.used, 9u);
}

TEST(Wire, ValuesByEncoding) {
    using E = wire::Encoding;
    // Short text is padded with blanks, which are dropped on reading, and packed ASCII turns lower
    // case into upper case. A date is day, month and years since 1900, so 2026-11-30 is 30, 11 and
    // 126 (0x1E, 0x0B, 0x7E). An empty value goes out as 0 and an empty date as three zero bytes.
    struct Case {
        wire::Type type;
        Var value;
        Bytes bytes;
        std::string back;  // the value read back, as shown
    } cases[] = {
        {{E::Float, 4}, Var::r8(1.0), {0x3F, 0x80, 0x00, 0x00}, "1.0"},
        {{E::Float, 4}, Var::r8(-2.5), {0xC0, 0x20, 0x00, 0x00}, "-2.5"},
        // Read back as the shortest decimal of the single-precision value.
        {{E::Float, 4}, Var::r8(10.67), {0x41, 0x2A, 0xB8, 0x52}, "10.67"},
        {{E::Signed, 1}, Var::i2(-1), {0xFF}, "-1"},
        {{E::Unsigned, 2}, Var::i2(2916), {0x0B, 0x64}, "2916"},
        {{E::Unsigned, 3}, Var::i4(214783), {0x03, 0x46, 0xFF}, "214783"},
        {{E::Unsigned, 1}, Var(), {0x00}, "0"},
        {{E::Ascii, 4}, Var::text("AB"), {0x41, 0x42, 0x20, 0x20}, "\"AB\""},
        {{E::PackedAscii, 6}, Var::text("FT-1021"), {0x19, 0x4B, 0x71, 0xC3, 0x2C, 0x60}, "\"FT-1021\""},
        {{E::PackedAscii, 6}, Var::text("ft-1021"), {0x19, 0x4B, 0x71, 0xC3, 0x2C, 0x60}, "\"FT-1021\""},
        {{E::Date, 3}, Var::text("2026-11-30"), {0x1E, 0x0B, 0x7E}, "\"2026-11-30\""},
        {{E::Date, 3}, Var::text(""), {0x00, 0x00, 0x00}, "\"\""},
    };
    for (const auto& c : cases) {
        Bytes out;
        // put() appends to the buffer, so each case starts with an empty one. The last argument is
        // the name used in an error.
        wire::put(out, c.type, c.value, "X");
        EXPECT_EQ(out, c.bytes) << ref::showValue(c.value);
        // Read from the expected bytes and not from what put() produced, so an error in writing
        // cannot hide one in reading.
        EXPECT_EQ(ref::showValue(wire::get(c.type, c.bytes)), c.back);
    }
}

TEST(Wire, ValuesThatDoNotFitAreRefusedWithTheirName) {
    using E = wire::Encoding;
    // The limits follow from the width: one unsigned byte ends at 255, one signed byte at 127. A
    // date's year is one byte counted from 1900, hence the last year 2155.
    struct Case {
        wire::Type type;
        Var value;
        const char* why;
    } cases[] = {
        {{E::Unsigned, 1}, Var::i2(256), "X: 256 does not fit 1 byte(s)"},
        {{E::Unsigned, 1}, Var::i2(-1), "X: -1 does not fit 1 byte(s)"},
        {{E::Signed, 1}, Var::i2(128), "X: 128 does not fit 1 byte(s)"},
        {{E::Unsigned, 2}, Var::r8(1.5), "X: 1.5 is not a whole number"},
        {{E::Float, 4}, Var::text("a"), "X: \"a\" is not a number"},
        {{E::Float, 4}, Var::r8(1e300), "X: 1e+300 does not fit a single-precision float"},
        {{E::Ascii, 2}, Var::text("ABC"), "X: \"ABC\" is longer than 2 characters"},
        {{E::PackedAscii, 3}, Var::text("A~"), "X: \"A~\" holds a character that packed ASCII lacks"},
        {{E::Date, 3}, Var::text("30.11.2026"), "X: \"30.11.2026\" is not a date YYYY-MM-DD from 1900 to 2155"},
    };
    for (const auto& c : cases) {
        Bytes out;
        try {
            wire::put(out, c.type, c.value, "X");
            // Reached only if put() did not throw. An exception of another type is not caught
            // here, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "accepted " << c.why;
        } catch (const wire::EncodeError& e) {
            // The whole message is compared, so both the variable's name and the refused value
            // have to be in it.
            EXPECT_EQ(std::string(e.what()), c.why);
        }
    }
    // A masked field takes only its bits; a field of unknown size stops the encoder.
    std::vector<Var> values = {Var::i2(254), Var::i2(1),  Var::i2(1), Var::i2(1), Var::i2(1), Var::i2(1),
                               Var::i2(1),   Var::i2(32), Var::i2(0), Var::i2(0), Var::i2(1)};
    // The 32 is the hardware revision, whose mask 248 leaves five bits and so a largest value of
    // 31. Written regardless, it would run out of the shared byte.
    EXPECT_THROW(wire::encode(kCommand0, values, kCommand0Types), wire::EncodeError);
    EXPECT_THROW(wire::encode({var("UNKNOWN")}, {Var::i2(1)}, {}), wire::EncodeError);
    // Asking for the size of such a field is no error; the answer is simply that there is none.
    EXPECT_EQ(wire::sizeOf({var("UNKNOWN")}, {}), std::nullopt);
}

TEST(Wire, FramesAndAddresses) {
    // Command 0 to polling address 0 from the primary host.
    frame::Frame f{frame::kToDevice, false, {0x80}, 0, {}};
    // Delimiter, address, command and byte count, then the check byte, which is the exclusive or
    // of all bytes before it: 0x02 ^ 0x80 = 0x82.
    EXPECT_EQ(frame::build(f), (Bytes{0x02, 0x80, 0x00, 0x00, 0x82}));
    // The long address from command 0's reply: manufacturer's low six bits,
    // device type, device id.
    Bytes reply = {0x00, 0x00, 0xFE, 0x7E, 0x2A, 0x05, 0x05, 0x04, 0x01, 0x10, 0x00, 0x03, 0x46, 0xFF};
    // The reply still has its two status bytes in front. Manufacturer 0x7E cut to six bits is
    // 0x3E; the device type 0x2A and the three id bytes follow unchanged.
    auto address = frame::longAddressFrom(reply);
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, (std::array<std::uint8_t, 5>{0x3E, 0x2A, 0x03, 0x46, 0xFF}));
    // The first address byte is 0xBE, not 0x3E, because a request from the primary host sets bit
    // 0x80 in it. The built frame starts with 0x82, the short frame's 0x02 with the long-address
    // bit added.
    f = {frame::kToDevice, true, {0xBE, 0x2A, 0x03, 0x46, 0xFF}, 13, {}};
    const Bytes built = frame::build(f);
    EXPECT_EQ(built, (Bytes{0x82, 0xBE, 0x2A, 0x03, 0x46, 0xFF, 0x0D, 0x00, 0xA1}));
    frame::Parsed p = frame::parse(built);
    EXPECT_EQ(p.fault, frame::Fault::None);
    EXPECT_EQ(p.frame.command, 13);
    // The two addresses differ in the primary host bit (0xBE against 0x3E), which does not say
    // which device is meant and must not count.
    EXPECT_TRUE(frame::sameDevice(p.frame.address, *address));

    // The two delimiter cases carry a check byte that matches their contents, so the delimiter
    // alone is at fault. In the byte count case the frame announces one data byte, which leaves
    // nothing for the check byte.
    struct Bad {
        Bytes bytes;
        frame::Fault fault;
    } bad[] = {
        {{0x82, 0xBE, 0x2A, 0x03, 0x46, 0xFF, 0x0D, 0x00, 0xA2}, frame::Fault::CheckByte},
        {{0x82, 0xBE, 0x2A, 0x03, 0x46, 0xFF, 0x0D, 0x01, 0xA1}, frame::Fault::ByteCount},
        {{0x8A, 0xBE, 0x2A, 0x03, 0x46, 0xFF, 0x0D, 0x00, 0xA9}, frame::Fault::Delimiter},
        {{0x83, 0xBE, 0x2A, 0x03, 0x46, 0xFF, 0x0D, 0x00, 0xA0}, frame::Fault::Delimiter},
        {{0x82, 0xBE, 0x2A}, frame::Fault::Truncated},
        {{}, frame::Fault::Truncated},
    };
    for (const auto& b : bad) EXPECT_EQ(frame::parse(b.bytes).fault, b.fault) << frame::describe(b.fault);
}

namespace {

// The kernel's requests as frames through the device's side of the wire,
// in process: the same codec on both sides, no sockets.
struct Framed final : device::Port {
    // Held by reference, so the kernel has to outlive this port.
    ref::ReferenceKernel& kernel;
    device::Responder responder;
    // The host side's types, separate from those given to the responder and filled in as requests
    // bring new names.
    wire::Types types;

    Framed(ref::ReferenceKernel& k, device::Device& dev, wire::Types deviceTypes)
        : kernel(k), responder(dev, std::move(deviceTypes)) {}

    // Stands where the device would be called directly: the request is encoded and framed, the
    // responder parses it, runs the device and frames its answer, and that answer is decoded
    // again. The caller gets a Reply as it would from the device itself.
    device::Reply handle(const device::Request& r) override {
        // Needs a request with its layout attached. Reply fields are looked up as well as request
        // fields, since the answer is decoded with the same map. A name without a wire type gets
        // no entry.
        for (const auto* fields : {&r.layout->request, &r.layout->reply})
            for (const auto& f : *fields)
                if (!f.constant && !f.name.empty() && !types.count(f.name))
                    if (auto t = ref::wireType(kernel, f.name)) types[f.name] = *t;
        const auto a = responder.address();
        frame::Frame f{frame::kToDevice, true, Bytes(a.begin(), a.end()), static_cast<std::uint8_t>(r.command),
                       wire::requestData(r, types)};
        // The responder gives its address without the primary host bit, so it is set here as a
        // host would do.
        f.address[0] |= frame::kPrimaryHost;
        frame::Parsed p = frame::parse(responder.answer(frame::build(f)).frame);
        // A faulty answer is recorded as a failure, but the run goes on with whatever data was
        // parsed.
        EXPECT_EQ(p.fault, frame::Fault::None);
        return wire::replyOf(*r.layout, p.frame.data, types);
    }
};

// Collects the types the device's side needs: first the variables its parameter tables can reach,
// then the named fields of its replies. Names for which the kernel has no wire type are left out.
wire::Types deviceTypes(ref::ReferenceKernel& kernel, const device::Description& d) {
    wire::Types out;
    for (const auto& [key, table] : d.parameters)
        for (const auto& [n, name] : table)
            if (auto t = ref::wireType(kernel, name)) out[name] = *t;
    for (const auto& c : d.commands)
        for (const auto& t : c.transactions)
            for (const auto& f : t.reply)
                if (!f.constant && !f.name.empty())
                    if (auto w = ref::wireType(kernel, f.name)) out[f.name] = *w;
    return out;
}

// Turns the values into text, so two images can be compared as maps and a difference is readable
// in the failure message.
std::map<std::string, std::string> shown(const device::Image& image) {
    std::map<std::string, std::string> out;
    for (const auto& [name, v] : image) out[name] = ref::showValue(v);
    return out;
}

}  // namespace

// A method run over frames reads exactly as the run in memory, and leaves
// the device with the same values.
TEST(Wire, MethodRunsOverFramesMatchTheRunsInMemory) {
    // The answers are those the method is given while it runs; the trim method needs four, the
    // others none.
    struct Case {
        const char* method;
        std::deque<std::string> answers;
    } cases[] = {{"SetOpMode", {}},
                 {"TrimmCurrOutp1", {"0", "4.02", "20.1", "1"}},
                 {"rd_HMIACCESSCODE", {}},
                 {"send_SYSUNITMASS", {}},
                 {"__ZEB__ResetCCFMethod", {}}};
    for (const auto& c : cases) {
        // Both benches start from the same changed value, so a difference at the end can only come
        // from the frames in between.
        test::Bench memory({{"CURROUTPASSIGN", Var::i2(5)}});
        test::Bench framed({{"CURROUTPASSIGN", Var::i2(5)}});
        Framed port(framed.f.kernel, *framed.device, deviceTypes(framed.f.kernel, framed.device->description()));
        // Replaces the bench's link with one that goes through the port, which has to happen
        // before the run. It writes to the bench's own transcript, so the two transcripts can be
        // compared line by line.
        framed.link = std::make_unique<ref::DeviceLink>(framed.f.kernel, port, &framed.transcript);
        auto a = memory.run(c.method, c.answers);
        auto b = framed.run(c.method, c.answers);
        EXPECT_EQ(a.hr, b.hr) << c.method;
        EXPECT_EQ(memory.transcript.lines(), framed.transcript.lines()) << c.method;
        EXPECT_EQ(shown(memory.device->image()), shown(framed.device->image())) << c.method;
        // A method that sent nothing would match without testing the wire at all.
        EXPECT_GT(memory.sends().size(), 0u) << c.method;
    }
}

// Frames that the device cannot take, or that are not its own.
TEST(Wire, DeviceAnswersFaultyFramesWithoutChangingItsImage) {
    test::Bench bench;
    device::Device& dev = *bench.device;
    device::Responder r(dev, deviceTypes(bench.f.kernel, dev.description()));
    // Taken as text before the first request and compared at the very end, after the good, the
    // refused and the ignored frames alike.
    const auto before = shown(dev.image());
    const auto own = r.address();
    // Builds a well-formed frame to this device, so the cases below differ only in command and
    // data, or in the bytes they alter afterwards.
    const auto longFrame = [&](std::uint8_t command, Bytes data) {
        frame::Frame f{frame::kToDevice, true, Bytes(own.begin(), own.end()), command, std::move(data)};
        f.address[0] |= frame::kPrimaryHost;
        return frame::build(f);
    };
    const auto dataOf = [&](const Bytes& request) {
        auto a = r.answer(request);
        return frame::parse(a.frame).frame.data;
    };
    // Command 0 by polling address, answered in a short frame with the long address.
    Bytes reply0 = dataOf({0x02, 0x80, 0x00, 0x00, 0x82});
    // Two status bytes and the twelve bytes of command 0's data.
    ASSERT_EQ(reply0.size(), 14u);
    // The address a host would work out from the reply has to be the one the responder listens to.
    EXPECT_EQ(frame::longAddressFrom(reply0), own);
    // Not implemented, too few data bytes, invalid selection.
    EXPECT_EQ(dataOf(longFrame(3, {})), (Bytes{64, 0}));
    // The parameter number alone takes two bytes, and only one is sent.
    EXPECT_EQ(dataOf(longFrame(175, {0x0B})), (Bytes{5, 0}));
    EXPECT_EQ(dataOf(longFrame(174, {0x00, 0x01, 0x01})), (Bytes{2, 0}));
    // Command 174 reads parameter 869 (SYSUNITMASS): echo, unit byte, value.
    Bytes p869 = dataOf(longFrame(174, {0x03, 0x65, 0x01}));
    // Makes sure that the five bytes compared next exist and that the unit byte follows them. The
    // value itself is not checked here.
    ASSERT_GE(p869.size(), 6u);
    EXPECT_EQ(Bytes(p869.begin(), p869.begin() + 5), (Bytes{0, 0, 0x03, 0x65, 0x01}));
    // A bad check byte: the communication-error form.
    Bytes bad = longFrame(13, {});
    // Flipping one bit of the last byte spoils only the check byte; the address still matches, so
    // the device does answer.
    bad.back() ^= 1;
    EXPECT_EQ(dataOf(bad), (Bytes{0x88, 0}));
    // Another device's address, a short frame for another command, a reply
    // frame, a bad delimiter: no answer.
    Bytes other = longFrame(13, {});
    // Byte 0 is the delimiter and bytes 1 to 5 are the address, so this alters the device id.
    // Flipping the same bit in the check byte keeps the frame valid, so the silence is due to the
    // address alone.
    other[5] ^= 1;
    other.back() ^= 1;
    // The check bytes of the short frames match too: 0x02 ^ 0x80 ^ 0x0D is 0x8F, for example.
    // Without that, silence would not show which rule stopped the frame.
    for (const Bytes& b : {other, Bytes{0x02, 0x80, 0x0D, 0x00, 0x8F}, Bytes{0x06, 0x80, 0x00, 0x00, 0x86},
                           Bytes{0x0A, 0x80, 0x00, 0x00, 0x8A}})
        EXPECT_TRUE(r.answer(b).frame.empty());
    EXPECT_EQ(shown(dev.image()), before);
}
