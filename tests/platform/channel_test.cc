/*
 * Tests a framed message channel over a connected socket pair, one end sending and the other
 * taking. A put spends a credit and a take gives it back, so the number of frames waiting is
 * bounded. Frames may be passed whole or in pieces, and both forms share the same stream and
 * credits. A malformed or half-handled frame breaks the channel for good, since the next frame's
 * start is no longer known. Bad input is written by hand to a bare socket, because a channel would
 * not produce it.
 */
#include "platform/channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelpan::platform {
namespace {

// Held by pointer so that a test can destroy one end while the other lives on, as when the taker
// goes away.
struct Ends {
  std::unique_ptr<FrameChannel> sender;
  std::unique_ptr<FrameChannel> taker;
};

Ends make_ends(std::size_t cap = kMaxFrameBytes) {
  auto [a, b] = make_socket_pair();
  return {std::make_unique<FrameChannel>(a, cap), std::make_unique<FrameChannel>(b, cap)};
}

// Builds a frame by hand: four length bytes, lowest first, then the version byte and the body. A
// length of 17 gives 0x11, 0, 0, 0. The length is not checked against the body, so a frame can
// announce 10 bytes and carry 3.
std::string frame(std::uint32_t len, std::uint8_t version, const std::string& body) {
  std::string f;
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((len >> (8 * i)) & 0xff));
  f.push_back(static_cast<char>(version));
  return f + body;
}

TEST(FrameChannelTest, FramesArriveWholeAndInOrder) {
  Ends ends = make_ends();
  // Covers an empty frame, one byte, sizes that need several reads, and zero bytes inside a
  // payload. The 3 MiB frame can outgrow the socket's buffer, so the puts run on their own thread
  // while this one takes.
  std::vector<std::string> sent = {"", "a", std::string(70000, 'b'), std::string(3 << 20, '\0'), "\x01\x02 end"};
  sent[3][12345] = 'z';
  std::thread writer([&] {
    for (const auto& s : sent) ends.sender->put(s);
  });
  for (const auto& s : sent) EXPECT_EQ(ends.taker->take(), s);
  writer.join();
}

TEST(FrameChannelTest, CreditsBoundTheFramesNotYetTaken) {
  Ends ends = make_ends();
  for (int i = 0; i < kChannelCredits; ++i) ASSERT_TRUE(ends.sender->put_nowait(std::to_string(i)));
  // With no credit left put_nowait refuses at once. The refused frame is not queued: the takes
  // below see "0" and its successors, then "waited", and never "dropped".
  EXPECT_FALSE(ends.sender->put_nowait("dropped"));

  // A blocking put waits for the credit that the next take returns.
  std::atomic<bool> sent{false};
  std::thread writer([&] {
    ends.sender->put("waited");
    sent = true;
  });
  // Gives the other thread time to reach its put, which must still be waiting because nothing has
  // been taken yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(sent);
  EXPECT_EQ(ends.taker->take(), "0");
  writer.join();
  EXPECT_TRUE(sent);
  // The single credit returned by the take was spent at once on "waited", so the channel is full
  // again.
  EXPECT_FALSE(ends.sender->put_nowait("still full"));
  for (int i = 1; i < kChannelCredits; ++i) EXPECT_EQ(ends.taker->take(), std::to_string(i));
  EXPECT_EQ(ends.taker->take(), "waited");
  EXPECT_TRUE(ends.sender->put_nowait("room again"));
}

TEST(FrameChannelTest, BadFramesFailTheTakeAndEveryTakeAfterIt) {
  struct Case {
    const char* name;
    std::string bytes;
    bool input_ends;  // else a good frame follows, which must never be read
    std::size_t cap;
  };
  const std::vector<Case> cases = {
      {"input ends before a frame", "", true, 16},
      {"another version", frame(1, 2, "x"), false, 16},
      {"length over the cap", frame(17, kFrameVersion, std::string(17, 'x')), false, 16},
      {"largest length, default cap", frame(0xffffffffu, kFrameVersion, ""), false, kMaxFrameBytes},
      {"header cut short", std::string("\x05\x00\x00", 3), true, 16},
      {"payload cut short", frame(10, kFrameVersion, "abc"), true, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [raw, far] = make_socket_pair();
    FrameChannel taker(far, c.cap);
    std::string bytes = c.bytes;
    // The good frame is bait. After the bad one, a second take must fail as well instead of
    // finding "ok" and carrying on.
    if (!c.input_ends) bytes += frame(2, kFrameVersion, "ok");
    ASSERT_EQ(::write(raw, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Ends the input, so a short header or payload is seen as cut off. Without it the take would
    // wait for more bytes. Cases that leave the input open must be refused from the header alone.
    if (c.input_ends) ::shutdown(raw, SHUT_WR);
    EXPECT_THROW(taker.take(), ChannelError);
    EXPECT_THROW(taker.take(), ChannelError);
    ::close(raw);
  }
}

TEST(FrameChannelTest, PutFailsCleanlyWhenTheTakerIsGoneOrThePayloadTooBig) {
  Ends ends = make_ends(16);
  // One byte over the cap of 16. The size is checked before anything is written, so the next
  // frame, of exactly 16, arrives undamaged.
  EXPECT_THROW(ends.sender->put(std::string(17, 'x')), ChannelError);
  ends.sender->put(std::string(16, 'x'));  // nothing of the refused frame was sent
  EXPECT_EQ(ends.taker->take(), std::string(16, 'x'));
  ends.taker.reset();
  EXPECT_THROW(
      {
        for (int i = 0; i < 4; ++i) ends.sender->put("after the end");
      },
      ChannelError);
}

// A frame sent piece by piece is one frame to every taker, and a frame can be read piece by piece; the
// streamed forms spend and return credits like the others.
TEST(FrameChannelTest, StreamedFramesAreFramesLikeAnyOther) {
  Ends ends = make_ends();
  const std::string big(1 << 20, 'q');
  std::thread writer([&] {
    // The announced size must equal the sum of the pieces: 3 + 0 + 7 = 10. An empty piece is
    // allowed, and a frame of size 0 needs no write at all.
    ends.sender->put_streamed(10, [](const FrameChannel::PayloadWriter& write) {
      write("abc");
      write("");
      write("defghij");
    });
    ends.sender->put_streamed(0, [](const FrameChannel::PayloadWriter&) {});
    ends.sender->put(big);
    ends.sender->put("tail");
  });
  EXPECT_EQ(ends.taker->take(), "abcdefghij");
  EXPECT_EQ(ends.taker->take(), "");
  std::string pieces;
  ends.taker->take_streamed([&](std::size_t size, const FrameChannel::PayloadReader& read) {
    EXPECT_EQ(size, big.size());
    std::string piece(1000, '\0');
    for (std::size_t left = size; left > 0;) {
      // The last piece is shorter: 1048576 bytes are 1048 pieces of 1000 and one of 576. Asking
      // for a full piece there would read past the frame.
      const std::size_t n = std::min(left, piece.size());
      read(piece.data(), n);
      pieces.append(piece, 0, n);
      left -= n;
    }
  });
  EXPECT_EQ(pieces, big);
  EXPECT_EQ(ends.taker->take(), "tail");
  writer.join();
  // Four frames have been sent and taken. That exactly kChannelCredits more fit shows that the
  // streamed forms neither lost a credit nor returned one too many.
  for (int i = 0; i < kChannelCredits; ++i) ASSERT_TRUE(ends.sender->put_nowait("x"));
  EXPECT_FALSE(ends.sender->put_nowait("no credit left"));
}

// What goes wrong inside a streamed frame breaks the channel: its place in the stream is lost.
TEST(FrameChannelTest, AStreamedFrameThatGoesWrongBreaksTheChannel) {
  {
    Ends ends = make_ends(16);
    // The callback must not run at all: the size is refused first, which is why the channel still
    // works afterwards.
    EXPECT_THROW(ends.sender->put_streamed(17, [](const FrameChannel::PayloadWriter&) { FAIL(); }), ChannelError);
    ends.sender->put("ok");  // nothing of the refused frame was sent
    EXPECT_EQ(ends.taker->take(), "ok");
  }
  const struct {
    const char* name;
    std::function<void(const FrameChannel::PayloadWriter&)> write;
  } senders[] = {
      {"fewer bytes than announced", [](const FrameChannel::PayloadWriter& w) { w("abc"); }},
      {"more bytes than announced", [](const FrameChannel::PayloadWriter& w) { w("abcdefg"); }},
      {"the writer fails", [](const FrameChannel::PayloadWriter&) { throw std::runtime_error("encoding"); }},
  };
  for (const auto& c : senders) {
    SCOPED_TRACE(c.name);
    Ends ends = make_ends();
    // Five bytes are announced each time, against 3, 7 or none written. Any exception type will
    // do, because the callback's own error may come through.
    EXPECT_ANY_THROW(ends.sender->put_streamed(5, c.write));
    EXPECT_THROW(ends.sender->put("after"), ChannelError);
  }
  const struct {
    const char* name;
    std::function<void(std::size_t, const FrameChannel::PayloadReader&)> read;
  } takers[] = {
      {"bytes left unread", [](std::size_t, const FrameChannel::PayloadReader& r) {
         char c[2];
         r(c, 2);
       }},
      {"reading past the end", [](std::size_t size, const FrameChannel::PayloadReader& r) {
         std::string all(size + 1, '\0');
         r(all.data(), all.size());
       }},
      {"the reader fails", [](std::size_t, const FrameChannel::PayloadReader&) { throw std::runtime_error("decoding"); }},
  };
  for (const auto& c : takers) {
    SCOPED_TRACE(c.name);
    Ends ends = make_ends();
    ends.sender->put("abcde");
    // A sound frame is already waiting. The take after the failure must still throw, so the
    // channel may not skip ahead to it.
    ends.sender->put("next");
    EXPECT_ANY_THROW(ends.taker->take_streamed(c.read));
    EXPECT_THROW(ends.taker->take(), ChannelError);
  }
  // A frame cut short while it is read piece by piece.
  auto [raw, far] = make_socket_pair();
  FrameChannel taker(far);
  const std::string cut = frame(10, kFrameVersion, "abc");
  ASSERT_EQ(::write(raw, cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
  ::shutdown(raw, SHUT_WR);
  EXPECT_THROW(taker.take_streamed([](std::size_t size, const FrameChannel::PayloadReader& r) {
                 std::string all(size, '\0');
                 r(all.data(), size);
               }),
               ChannelError);
  ::close(raw);
}

TEST(FrameChannelTest, ShutdownWakesABlockedTake) {
  Ends ends = make_ends();
  // Yields true only if the waiting take ended with ChannelError; returning a frame would yield
  // false.
  auto blocked = std::async(std::launch::async, [&] {
    try {
      ends.taker->take();
    } catch (const ChannelError&) {
      return true;
    }
    return false;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ends.taker->shutdown();
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(blocked.get());
}

}  // namespace
}  // namespace zelpan::platform
