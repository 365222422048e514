#pragma once
// The ffmpeg command line equivalent to one encode job, folded away under a disclosure header,
// with a button that copies it. The line is made from the argument list the queue runs, so the
// copied text is the command itself.
#include "core/media/CommandLine.h"
#include "core/media/FFmpegCommand.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tavlen {

class CommandPreview : public QWidget {
    Q_OBJECT

public:
    CommandPreview(std::string executableName, bool isExpanded, QWidget* parent = nullptr);

    // A job of no particular ffmpeg: the executable name, then the builder's list for it.
    void setCommand(const FFmpegCommand& command);
    // The command line a queued job really runs (its ffmpeg, its folder, its files).
    void setCommandLine(CommandLine line);

    const CommandLine& shownCommand() const { return shown_; }
    std::string commandLine() const;
    // Clears the clipboard, then puts the line on it as plain text.
    void copyCommand() const;

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    QToolButton* header() const { return header_; }
    QPushButton* copyButton() const { return copy_; }
    QLabel* lineLabel() const { return line_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    std::string executableName_;
    CommandLine shown_;
    bool expanded_ = false;
    QToolButton* header_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* line_ = nullptr;
    QPushButton* copy_ = nullptr;
};

}  // namespace tavlen
