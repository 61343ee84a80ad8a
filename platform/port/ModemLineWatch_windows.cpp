// Windows: the port's event mask set to the four inputs' changes (EV_CTS,
// EV_DSR, EV_RLSD, EV_RING) and an overlapped WaitCommEvent, waited on
// with a timeout; the levels then from GetCommModemStatus. Windows counts
// no edges.
#include "ModemLineWatch.h"

#include <windows.h>

#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD watchedEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;

std::string systemText(const char *call, DWORD error)
{
    char text[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof text, nullptr);
    std::string said(text);
    // System messages end in a line break, so trailing newlines, carriage returns and spaces are
    // cut.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    // An empty message gives "error N" instead, where N is the error number.
    return std::string(call) + ": " + (said.empty() ? "error " + std::to_string(error) : said);
}

class EventWatch final : public LineWatch
{
public:
    // The watch owns both handles and closes them in the destructor. A failed SetCommMask ends the
    // watch at once, so every later next answers Unsupported.
    EventWatch(HANDLE handle, HANDLE event) : handle_(handle)
    {
        overlapped_.hEvent = event;
        if (!::SetCommMask(handle_, watchedEvents))
            fail(Wait::Unsupported, systemText("SetCommMask", ::GetLastError()));
    }

    ~EventWatch() override
    {
        // A wait that is still outstanding is cancelled and waited out, so the system no longer
        // writes into overlapped_ and events_ after they are gone.
        if (pending_) {
            ::CancelIo(handle_);
            DWORD ignored = 0;
            ::GetOverlappedResult(handle_, &overlapped_, &ignored, TRUE);
        }
        ::CloseHandle(overlapped_.hEvent);
        ::CloseHandle(handle_);
    }

    Wait next(std::vector<LineSample> &samples, std::chrono::milliseconds timeout) override
    {
        // Once the watch has ended, each call returns how it ended without touching the port.
        if (ended_)
            return endedAs_;
        // A wait that timed out stays pending, and the next call waits on it again instead of
        // starting another.
        if (!pending_) {
            events_ = 0;
            ::ResetEvent(overlapped_.hEvent);
            if (!::WaitCommEvent(handle_, &events_, &overlapped_)) {
                const DWORD error = ::GetLastError();
                // A port that still gives its settings just cannot wait; one that does not has
                // gone.
                if (error != ERROR_IO_PENDING)
                    return fail(answers() ? Wait::Unsupported : Wait::Gone, systemText("WaitCommEvent", error));
                pending_ = true;
            }
        }
        if (pending_) {
            // Any result other than a timeout goes on to read the wait's outcome.
            if (::WaitForSingleObject(overlapped_.hEvent, DWORD(timeout.count())) == WAIT_TIMEOUT)
                return Wait::Quiet;
            pending_ = false;
            DWORD ignored = 0;
            if (!::GetOverlappedResult(handle_, &overlapped_, &ignored, FALSE)) {
                const DWORD error = ::GetLastError();
                return fail(answers() ? Wait::Unsupported : Wait::Gone, systemText("WaitCommEvent", error));
            }
        }
        // One sample is taken per event, and Windows counts no edges, so a change that came and
        // went before this read is lost. now() may end the watch, and then no sample is added.
        const LineSample sample = now();
        if (ended_)
            return endedAs_;
        samples.push_back(sample);
        return Wait::Samples;
    }

    LineSample now() override
    {
        LineSample sample;
        sample.at = Clock::now();
        DWORD status = 0;
        // A failed status read leaves the lines at none; the watch ends only if the port also
        // stops giving its settings.
        if (!::GetCommModemStatus(handle_, &status)) {
            // A port without modem lines answers its settings still.
            if (!answers())
                fail(Wait::Gone, systemText("GetCommModemStatus", ::GetLastError()));
            return sample;
        }
        if (status & MS_CTS_ON)
            sample.lines |= QSerialPort::ClearToSendSignal;
        if (status & MS_DSR_ON)
            sample.lines |= QSerialPort::DataSetReadySignal;
        if (status & MS_RLSD_ON)
            sample.lines |= QSerialPort::DataCarrierDetectSignal;
        if (status & MS_RING_ON)
            sample.lines |= QSerialPort::RingIndicatorSignal;
        return sample;
    }

    std::string why() const override { return why_; }

private:
    // Taken as the test of whether the port is still there.
    bool answers() const
    {
        DCB settings{};
        settings.DCBlength = sizeof settings;
        return ::GetCommState(handle_, &settings) != 0;
    }

    // Records the end for later calls and returns the Wait, so callers can return it directly.
    Wait fail(Wait how, std::string why)
    {
        ended_ = true;
        endedAs_ = how;
        why_ = std::move(why);
        return how;
    }

    const HANDLE handle_;
    OVERLAPPED overlapped_{};
    DWORD events_ = 0;
    bool pending_ = false;
    bool ended_ = false;
    Wait endedAs_ = Wait::Gone;
    std::string why_ = "waits on the port's events (WaitCommEvent), which count no edges";
};

} // namespace

std::unique_ptr<LineWatch> watchModemLines(const QSerialPort &port)
{
    // The watch works on its own copy of the port's handle, so closing the QSerialPort does not
    // close the watch's handle.
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, port.handle(), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    // This manual-reset, unsignalled event serves the overlapped waits. If it cannot be made, the
    // copied handle is closed before giving up.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        ::CloseHandle(copy);
        return nullptr;
    }
    return std::make_unique<EventWatch>(copy, event);
}
