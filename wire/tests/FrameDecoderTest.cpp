/*
 * Checks the frame decoder, which splits a byte stream into payloads. Each test feeds bytes with
 * feed(), pulls whole payloads with next() until it yields none, and calls finish() to insist that
 * no partial frame is left. The cases cover frames split at every byte, a length limit checked as
 * soon as a header is complete, empty and truncated frames, and a limit changed between frames.
 * The last test feeds random and mutated input, where the only failure allowed is ProtocolError.
 */
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace orbisk::wire {
namespace {

// Builds the 4-byte length prefix with the most significant byte first; for example, 1001 gives
// the bytes 0, 0, 3, 233.
std::string header(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

TEST(FrameDecoder, ReassemblesFramesSplitAtEveryByte) {
    // Three frames are sent back to back. Every cut from 0 to the full size is tried, so cut 0 and
    // the last cut feed an empty part, which must do no harm.
    std::string stream = frame(Xecute{"S P0=1"}) + frame(Close{3}) + frame(Done{});
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameDecoder d;
        std::vector<Message> got;
        // The inner loop drains after each part, so frames finished by the first part are taken
        // before the rest arrives.
        for (std::string_view part : {std::string_view(stream).substr(0, cut),
                                      std::string_view(stream).substr(cut)}) {
            d.feed(part);
            while (auto p = d.next()) got.push_back(decode(*p));
        }
        ASSERT_EQ(got.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(got[0], Message(Xecute{"S P0=1"}));
        EXPECT_EQ(got[2], Message(Done{}));
        // The whole stream has been fed, so finish() must find no partial frame.
        EXPECT_NO_THROW(d.finish());
    }
}

TEST(FrameDecoder, ByteByByteFeeding) {
    // The 70000-byte command gives a length that does not fit in 16 bits, and it arrives one byte
    // at a time.
    std::string stream = frame(Xecute{std::string(70000, 'a')}) + frame(Close{1});
    FrameDecoder d;
    int frames = 0;
    for (char c : stream) {
        d.feed(std::string_view(&c, 1));
        while (d.next()) ++frames;
    }
    EXPECT_EQ(frames, 2);
    // A buffered() of 0 shows the decoder drops the bytes of the frames it has handed out.
    EXPECT_EQ(d.buffered(), 0u);
}

TEST(FrameDecoder, RefusesAnOversizedLengthBeforeTheBody) {
    FrameDecoder d(1000);
    // The limit is inclusive: a length of exactly 1000 passes, and 1001 is refused inside feed()
    // before any body arrives.
    EXPECT_NO_THROW(d.feed(header(1000)));
    FrameDecoder big(1000);
    EXPECT_THROW(big.feed(header(1001)), ProtocolError);
    // Text sent to the port by mistake reads as a huge length.
    FrameDecoder http;
    // Under the default limit, the first four characters read as a big-endian length are refused.
    EXPECT_THROW(http.feed("GET / HTTP/1.1\r\n"), ProtocolError);
}

TEST(FrameDecoder, RefusesAnEmptyFrame) {
    FrameDecoder d;
    // A length of zero is refused, so next() never yields an empty payload.
    EXPECT_THROW(d.feed(header(0)), ProtocolError);
}

TEST(FrameDecoder, ReportsATruncatedFrameAtTheEnd) {
    std::string f = frame(Xecute{"S X=1"});
    // Every proper prefix is tried, from one header byte to all but the last body byte: next()
    // yields nothing and finish() reports the cut frame.
    for (std::size_t keep = 1; keep < f.size(); ++keep) {
        FrameDecoder d;
        d.feed(std::string_view(f).substr(0, keep));
        EXPECT_FALSE(d.next());
        EXPECT_THROW(d.finish(), ProtocolError) << keep;
    }
}

TEST(FrameDecoder, LaterOversizedFrameIsFoundWhenReached) {
    FrameDecoder d(100);
    // feed() accepts the oversized header because it waits behind a whole frame. The limit is
    // applied when next() reaches that header, after the first frame has been yielded.
    d.feed(frame(Close{1}) + header(5000));
    EXPECT_TRUE(d.next());
    EXPECT_THROW(d.next(), ProtocolError);
}

// Whatever arrives, the decoder either yields payloads or throws ProtocolError; decoding a
// payload either gives a message that encodes back to the same bytes or throws ProtocolError.
// A server takes small frames until Hello and larger ones after it, in one stream.
TEST(FrameDecoder, ALimitSetLaterCountsForTheFramesNotYetTaken) {
    // Hello fits under 4096; the 5000-byte Xecute does not.
    const std::string hello = frame(Hello{1, "ORBISK", ""});
    const std::string big = frame(Xecute{std::string(5000, 'x')});
    FrameDecoder before(4096);
    before.feed(hello + big);
    ASSERT_TRUE(before.next());
    EXPECT_THROW(before.next(), ProtocolError);

    FrameDecoder after(4096);
    // The header of big is already buffered behind hello. Raising the limit after next() has taken
    // hello, and before big is reached, lets big through.
    after.feed(hello + big.substr(0, 10));
    ASSERT_TRUE(after.next());
    after.set_max_payload(max_request_payload);
    after.feed(big.substr(10));
    auto payload = after.next();
    ASSERT_TRUE(payload);
    EXPECT_EQ(decode(*payload), Message(Xecute{std::string(5000, 'x')}));

    FrameDecoder lowered(max_request_payload);
    lowered.feed(big.substr(0, 4));
    // A frame whose announced length is above the new limit has already begun, so lowering the
    // limit fails at once.
    EXPECT_THROW(lowered.set_max_payload(4096), ProtocolError) << "a pending frame above the new limit";
}

TEST(FrameDecoder, RandomAndMutatedInputOnlyEverThrowsProtocolError) {
    // The fixed seed makes every run see the same inputs.
    std::mt19937 rng(20261217);
    std::vector<std::string> valid;
    valid.push_back(frame(Xecute{"S P0=^X(1)"}));
    valid.push_back(frame(CallReply{Value::number("-1.5"), {{1, Value::date(3)}},
                                    {{4, "C", "1", {{"P", Value::boolean(false)}}}}}));
    valid.push_back(frame(Rows{{"a"}, {{Value::text("x"), Value::handle(2)}}, true}));
    valid.push_back(frame(InstanceCall{2, "M", {{Value::empty(), true}}, {{2, {}}}}));

    int messages = 0, refusals = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        // Even rounds overwrite 1 to 4 random bytes of a valid frame and, one time in four,
        // truncate it to a shorter random length. Odd rounds use up to 63 random bytes.
        if (round % 2 == 0) {
            input = valid[rng() % valid.size()];
            int flips = 1 + rng() % 4;
            for (int i = 0; i < flips; ++i)
                input[rng() % input.size()] = static_cast<char>(rng());
            if (rng() % 4 == 0) input.resize(rng() % input.size());
        } else {
            input.resize(rng() % 64);
            for (char& c : input) c = static_cast<char>(rng());
            // Give most of them a plausible length so the message decoder is reached too.
            if (input.size() > 4 && rng() % 2) {
                // The length equals the bytes that follow, so the frame is complete and its
                // payload reaches decode().
                std::string h = header(static_cast<std::uint32_t>(input.size() - 4));
                input.replace(0, 4, h);
            }
        }
        FrameDecoder d(4096);
        try {
            d.feed(input);
            while (auto payload = d.next()) {
                try {
                    Message m = decode(*payload);
                    // Whatever decode() accepts must encode back to the same bytes, so each
                    // message has exactly one encoding.
                    EXPECT_EQ(encode(m), *payload);
                    ++messages;
                } catch (const ProtocolError&) {
                    ++refusals;
                }
            }
            d.finish();
        } catch (const ProtocolError&) {
            ++refusals;
        }
    }
    // Both paths are exercised, not just the first check.
    EXPECT_GT(messages, 100);
    // The thresholds show that both the accepting path and the refusing path run many times.
    EXPECT_GT(refusals, 1000);
}

}  // namespace
}  // namespace orbisk::wire
