// A program that claims a single instance as Skarn does at its start, for the single-instance tests:
//   skarn-instanceprobe NAME
// It prints how it started ("first", "signalled", "no answer"); the first then runs until it is ended,
// printing "shown" each time a later start asks it to show its window. A later start ends at once, with
// status 0 when the first answered.

#include <QCoreApplication>
#include <cstdio>

#include "platform/singleinstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    CSingleInstance instance(argv[1]);
    const InstanceStart start = instance.Claim([] {
        std::puts("shown");
        std::fflush(stdout);
    });
    std::puts(start == InstanceStart::First       ? "first"
              : start == InstanceStart::Signalled ? "signalled"
                                                  : "no answer");
    std::fflush(stdout);
    if (start == InstanceStart::First)
        return app.exec();
    return start == InstanceStart::Signalled ? 0 : 1;
}
