#pragma once
// Timeline items on the system clipboard, under the MIME type "com.tavlen.timeline-items".

#include "model/rules/TimelineClipboardPayload.h"

class QClipboard;

namespace tavlen {

class TimelineClipboard {
public:
    // The application's clipboard when none is given.
    explicit TimelineClipboard(QClipboard* clipboard = nullptr);

    // Encodes first and touches the clipboard only with a whole payload. When the
    // clipboard does not take the data, what it held before is put back; false then.
    bool write(const TimelineClipboardPayload& payload);
    // Whether the clipboard offers timeline items; the data is not read.
    bool hasPayload() const;
    // The payload on the clipboard; clips naming files that are not local are left out.
    TimelineClipboardPayload::Decoded read() const;

private:
    QClipboard* clipboard_;
};

}  // namespace tavlen
