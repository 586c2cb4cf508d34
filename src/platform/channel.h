// Message channels between the window process and the worker: one end of a connected stream socket
// pair per end. A message travels as one frame: its payload length (4 bytes, little-endian), a version
// byte and the payload; a frame over the size cap is refused on both sides. The channel is bounded by
// credits: a sender starts with kChannelCredits and spends one per frame; the taker returns one (a single
// byte on the same socket) each time it takes a frame. So at most kChannelCredits frames are ever sent
// and not yet taken. A frame's payload may also be sent and taken piece by piece (put_streamed,
// take_streamed), so that it never lies in memory whole on either side.
//
// A channel end is used in one direction: its owner either puts (and reads credits) or takes (and
// returns credits). One thread at a time may put or take; shutdown() may be called from any thread.
// A bad frame (wrong version, a length over the cap, input ending inside a frame) is a failed take: it
// throws ChannelError, and since the stream has lost its place every later take throws too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zelpan::platform {

class ChannelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kChannelCredits = 8;
inline constexpr std::uint8_t kFrameVersion = 1;
// Large enough for the comparison of two revisions of a few hundred thousand rows; anything beyond is
// refused instead of being allocated.
inline constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 30;

class FrameChannel {
 public:
  // Takes ownership of `fd`, a connected stream socket.
  explicit FrameChannel(int fd, std::size_t max_frame_bytes = kMaxFrameBytes);
  ~FrameChannel();
  FrameChannel(const FrameChannel&) = delete;
  FrameChannel& operator=(const FrameChannel&) = delete;

  int fd() const { return fd_; }

  // Sends one frame, waiting for a credit while none is left. Throws ChannelError for a payload over
  // the cap (nothing is sent) and when the other end is gone.
  void put(std::string_view payload);
  // Sends one frame only when a credit is left, without waiting for one; false (nothing sent) otherwise.
  // Throws like put.
  bool put_nowait(std::string_view payload);
  // Takes the next frame's payload, waiting as long as it takes, and returns a credit to the sender.
  // Throws ChannelError at the end of input, on an I/O error and on a bad frame.
  std::string take();
  // Hands over the next piece of a payload being sent.
  using PayloadWriter = std::function<void(std::string_view piece)>;
  // Reads the next `size` bytes of a payload being taken into `data`.
  using PayloadReader = std::function<void(char* data, std::size_t size)>;

  // Like put, for a payload of `size` bytes that `write_payload` hands over in order, piece by piece, so
  // that the payload never has to lie in memory whole. A payload over the cap is refused before anything
  // is sent. When `write_payload` throws or hands over another number of bytes, the frame stays
  // incomplete: the channel is broken and the error passes on (ChannelError for a wrong count).
  void put_streamed(std::size_t size, const std::function<void(const PayloadWriter&)>& write_payload);
  // Like take, handing the payload to `read_payload` with its size while it arrives; returns a credit
  // once `read_payload` has read all of it. When `read_payload` throws or leaves bytes unread, the channel
  // has lost its place in the stream: it is broken and the error passes on (ChannelError for bytes unread).
  void take_streamed(const std::function<void(std::size_t size, const PayloadReader&)>& read_payload);

  // Makes a put or take blocked in another thread return with ChannelError; later calls fail too.
  void shutdown();

 private:
  void collect_credits(bool wait);
  void check_size(std::size_t size) const;
  void send_bytes(const char* data, std::size_t size);
  void send_frame(std::string_view payload);
  void send_pieces(std::initializer_list<std::string_view> pieces);  // at most 4 pieces
  std::size_t take_header();
  void read_payload_bytes(char* data, std::size_t size);
  void return_credit();

  int fd_;
  std::size_t max_frame_bytes_;
  int credits_ = kChannelCredits;
  bool broken_ = false;
};

// A connected pair of stream sockets, both close-on-exec: {window end, far end}.
// Throws ChannelError when the system refuses.
std::pair<int, int> make_socket_pair();

}  // namespace zelpan::platform
