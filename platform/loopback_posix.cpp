/*
 * Serves loopback services with POSIX sockets. Socket opens a close-on-exec TCP socket and closes
 * it when destroyed. freeLoopbackPort binds port 0 and reads back the port the kernel chose.
 * loopbackAccepts tries a single connect. randomHex fills bytes from getrandom and spells each one
 * as two hex digits.
 */
#include "platform/loopback.h"

#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/failure.h"

namespace platform {

namespace {

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

class Socket
{
  public:
    // SOCK_CLOEXEC keeps the descriptor out of any program this process later runs.
    Socket() : m_descriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (m_descriptor < 0)
            throw failureFromErrno(errno, "open a socket on", "127.0.0.1");
    }
    ~Socket() { close(m_descriptor); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int descriptor() const { return m_descriptor; }

  private:
    int m_descriptor;
};

} // namespace

int freeLoopbackPort()
{
    Socket probe;
    // Port 0 lets the kernel choose a free port, which getsockname then reports. The probe closes
    // on return and frees the port again.
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (bind(probe.descriptor(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe.descriptor(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw failureFromErrno(errno, "find a free port on", "127.0.0.1");
    return ntohs(address.sin_port);
}

bool loopbackAccepts(int port)
{
    Socket probe;
    const sockaddr_in address = loopbackAddress(port);
    int result = 0;
    // Retried only when a signal interrupts; any other error counts as nothing accepting.
    do
        result = connect(probe.descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::string randomHex(std::size_t byteCount)
{
    std::vector<unsigned char> bytes(byteCount);
    std::size_t filled = 0;
    while (filled < byteCount) {
        // getrandom may return fewer bytes than asked, so the loop continues from filled until
        // every byte is set.
        const ssize_t got = getrandom(bytes.data() + filled, byteCount - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw failureFromErrno(errno, "read", "the random source");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        // High nibble first, so byte 0x3c becomes "3c"; the text is twice byteCount long.
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

} // namespace platform
