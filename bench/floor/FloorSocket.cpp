// The floor of the start-to-first-answer benchmark: the least Qt widget
// program that answers on a socket. It shows its window, listens on the
// port given as its argument and answers every line with a fixed line.

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Everything runs on the Qt event loop of one thread: a notifier on the listening socket accepts
// clients, and each client gets its own notifier that reads what has arrived and answers it. A
// failed bind or listen ends the program with 1 before the loop starts.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets a repeated run bind the same port while connections of the previous run are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0));
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(listener, 16) != 0)
        return 1;

    QSocketNotifier accept(listener, QSocketNotifier::Read);
    std::vector<std::unique_ptr<QSocketNotifier>> clients;
    QObject::connect(&accept, &QSocketNotifier::activated, [&] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QSocketNotifier *n = notifier.get();
        QObject::connect(n, &QSocketNotifier::activated, [n, fd] {
            char b[4096];
            const ssize_t got = ::recv(fd, b, sizeof b, 0);
            if (got <= 0) {
                // The notifier is switched off before the close so that it no longer watches a
                // descriptor number the system may hand out again. The object itself stays in
                // clients, since deleting it here would destroy it during its own signal.
                n->setEnabled(false);
                ::close(fd);
                return;
            }
            // One answer goes out per newline, not per read: "a\nb\nc" gets two, and the third
            // follows when its newline arrives. The - 1 leaves out the terminating zero.
            static const char answer[] = "FLOOR,Socket,0,1.0\n";
            for (ssize_t i = 0; i < got; ++i)
                if (b[i] == '\n')
                    ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        });
        clients.push_back(std::move(notifier));
    });
    return QApplication::exec();
}
