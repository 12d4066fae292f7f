// What a response of one piece costs the sending process, by the size of its body, sent the
// two ways the file reader can: the body read into memory and sent with the head in one
// call, or the head sent and then the body from the file itself (sendfile). A client in a
// child process asks over 127.0.0.1 for one response at a time, as a kept connection does;
// the server side's processor time (user and system) per response is what is compared. The
// socket's send buffer is the tuning's default (SO_SNDBUF 32768). The two ways alternate,
// and each figure is the median of the rounds. The bodies go up to the largest sent in one
// piece by default (APP_FILE_READER_BLOCK_SIZE, 40960): a response of more than one loopback
// segment (64 KiB) would measure the wait of its last segment for the client's
// acknowledgement instead.
//
//   body_sends_bench [responses per round] [rounds]      (default 10000 and 5)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kHeadSize = 300;
constexpr int kSendBuffer = 32768;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool sendAll(int socket, const char* data, size_t size, int flags) {
  while (size > 0) {
    const ssize_t sent = send(socket, data, size, flags | MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// The client: asks, reads the whole response, asks again.
[[noreturn]] void runClient(const sockaddr_in& address, long responseSize, int responses) {
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    _exit(1);
  }
  std::vector<char> buffer(65536);
  for (int i = 0; i < responses; ++i) {
    if (write(client, "GET / HTTP/1.1\r\n\r\n", 18) != 18) {
      _exit(1);
    }
    for (long got = 0; got < responseSize;) {
      const ssize_t read = recv(client, buffer.data(), buffer.size(), 0);
      if (read <= 0) {
        _exit(1);
      }
      got += read;
    }
  }
  _exit(0);
}

// Processor time per response, in microseconds, of one round of one way.
double measureRound(const std::string& path, long size, bool fromTheFile, int responses) {
  const int file = open(path.c_str(), O_RDONLY);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (file < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("set-up");
    std::exit(1);
  }
  const pid_t client = fork();
  if (client == 0) {
    runClient(address, kHeadSize + size, responses);
  }
  const int server = accept(listener, nullptr, nullptr);
  setsockopt(server, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
  std::vector<char> head(kHeadSize, 'h');
  char request[64];
  const double start = cpuSeconds();
  for (int i = 0; i < responses; ++i) {
    if (recv(server, request, sizeof request, 0) <= 0) {
      break;
    }
    if (fromTheFile) {
      sendAll(server, head.data(), head.size(), MSG_MORE);
      for (off_t offset = 0; offset < size;) {
        if (sendfile(server, file, &offset, static_cast<size_t>(size - offset)) <= 0) {
          break;
        }
      }
    } else {
      // As the reader does: a room of the body's size, read, then head and body together.
      std::vector<char> body(static_cast<size_t>(size));
      if (pread(file, body.data(), body.size(), 0) != size) {
        break;
      }
      std::string response(head.begin(), head.end());
      response.append(body.data(), body.size());
      sendAll(server, response.data(), response.size(), 0);
    }
  }
  const double spent = cpuSeconds() - start;
  int status = 0;
  waitpid(client, &status, 0);
  close(server);
  close(listener);
  close(file);
  return spent / responses * 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int responses = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  char folder[] = "/tmp/body_sends_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return 1;
  }
  std::printf("%-10s %22s %22s %8s\n", "body", "read and send (us)", "head and sendfile (us)", "ratio");
  std::fflush(stdout);
  for (const long size : {4096L, 12288L, 16384L, 24576L, 32768L, 40960L}) {
    const std::string path = std::string(folder) + "/body";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::vector<char> bytes(static_cast<size_t>(size), 'b');
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    std::vector<double> read;
    std::vector<double> fromFile;
    for (int i = 0; i < rounds; ++i) {
      read.push_back(measureRound(path, size, false, responses));
      fromFile.push_back(measureRound(path, size, true, responses));
    }
    std::printf("%-10ld %22.2f %22.2f %8.2f\n", size, median(read), median(fromFile), median(fromFile) / median(read));
    std::fflush(stdout);
    unlink(path.c_str());
  }
  rmdir(folder);
  return 0;
}
