#pragma once

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <vector>

#include <time.h>

inline double processCpuMs()
{
    timespec now;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and processor times of every run of one piece of work. The machine
// is shared: processor time shows less of the neighbours, and every way
// measured here runs on one thread, so it loses nothing by it.
struct Timing
{
    std::vector<double> wallMs;
    std::vector<double> cpuMs;

    void measure(const std::function<void()> &work)
    {
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuMs();
        work();
        cpuMs.push_back(processCpuMs() - cpu);
        wallMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    double bestWall() const { return *std::min_element(wallMs.begin(), wallMs.end()); }
    double bestCpu() const { return *std::min_element(cpuMs.begin(), cpuMs.end()); }
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The load on a shared machine comes and goes in waves longer than one run:
// the ratio of two runs made one after the other is steadier than the
// ratio of two bests.
inline double pairedRatio(const std::vector<double> &over, const std::vector<double> &under)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size(); ++i)
        ratios.push_back(over[i] / under[i]);
    return median(ratios);
}

// The process's peak resident memory so far (VmHWM), in KiB; -1 if unknown.
inline qint64 peakResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
