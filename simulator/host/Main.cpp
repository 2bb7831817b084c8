// qzhost: see docs/qzhost.md.
#include <fstream>
#include <iostream>

#include "platform/Unicode.h"
#include "simulator/host/Host.h"
#include "simulator/host/Script.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include "simulator/host/SmtpRelay.h"
#endif

namespace qz::sim {
namespace {

constexpr int kNotUnderstood = 2;
constexpr char kUsage[] = "usage: qzhost [--state DIR] [--trace LEVEL] [--smtp HOST:PORT] [SCRIPT]";

std::filesystem::path PathOf(const std::string& utf8) {
    return FromUtf8(utf8);
}

void SetRelay([[maybe_unused]] ServerOptions& options, [[maybe_unused]] const std::string& hostAndPort) {
#ifdef _WIN32
    throw std::invalid_argument("--smtp needs the native build");
#else
    options.relay = [hostAndPort](const MailMessage& message) { return RelayMail(hostAndPort, message); };
#endif
}

int Play(std::istream& script, ServerOptions options) {
    options.output = [](const std::string& line) { std::cout << line << '\n' << std::flush; };
    options.traces = [](const std::string& line) { std::cerr << line + '\n'; };
    Server server(std::move(options));
    Host host(server);
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        try {
            host.Execute(line);
        } catch (const std::invalid_argument& error) {
            std::cerr << "line " << number << ": " << error.what() << '\n';
            return kNotUnderstood;
        }
    }
    return 0;
}

int Run(const std::vector<std::string>& arguments) try {
    ServerOptions options;
    std::ifstream script;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        const bool hasValue = argument + 1 != arguments.end();
        if (*argument == "--state" && hasValue) {
            options.stateFolder = PathOf(*++argument);
        } else if (*argument == "--trace" && hasValue) {
            options.traceLevel = ParseNumber32(*++argument);
        } else if (*argument == "--smtp" && hasValue) {
            SetRelay(options, *++argument);
        } else if (argument->starts_with("--") || script.is_open()) {
            throw std::invalid_argument(kUsage);
        } else if (script.open(PathOf(*argument), std::ios::binary); !script) {
            throw std::invalid_argument("cannot read " + *argument);
        }
    }
    return Play(script.is_open() ? script : std::cin, std::move(options));
} catch (const std::exception& error) {
    std::cerr << "qzhost: " << error.what() << '\n';
    return kNotUnderstood;
}

}  // namespace
}  // namespace qz::sim

#ifdef _WIN32
int wmain(int count, wchar_t** words) {
    // The same bytes as the native build writes, without carriage returns.
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        _setmode(_fileno(stream), _O_BINARY);
    }
    std::vector<std::string> arguments;
    for (const wchar_t* word : std::span(words + 1, words + count)) {
        arguments.push_back(qz::ToUtf8(reinterpret_cast<const char16_t*>(word)));
    }
    return qz::sim::Run(arguments);
}
#else
int main(int count, char** words) {
    return qz::sim::Run({words + 1, words + count});
}
#endif
