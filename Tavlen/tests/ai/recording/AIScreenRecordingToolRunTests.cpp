// record_screen's body against the real recorder on the in-memory machine and a fixed screen: a
// start answers once capture began with the file and what to do next, a stop ends it (or adopts
// the user's own recording), and the refusals leave no job and no file behind.
#include "Tavlen/tests/ai/recording/AIRecordingTestFixture.h"
#include "Tavlen/tests/ai/recording/FixedScreenSystem.h"

#include "Tavlen/ai/router/AIToolArguments.h"

#include <fstream>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace tavlen::testing;
using Answer = std::variant<AIToolResult, AIToolError>;

class AIScreenRecordingToolRunTest : public AIRecordingTest {
protected:
    void SetUp() override {
        AIRecordingTest::SetUp();
        AIScreenSourceMatch::Display main;
        main.id = 1;
        main.name = "Screen 1";
        main.frame = {0, 0, 1280, 800};
        main.pixelSize = {1280, 800};
        main.isMain = true;
        screen.displayList = {main};
        workspace.open(dir.path().toStdString(), context);
    }

    // One call, with the queued work run until it answers.
    Answer call(const std::string& json) {
        std::optional<Answer> answer;
        AIScreenRecordingTool::run(AIToolArguments{JSONValue::decode(json)}, *project, {*services, screen}, context,
                                   [&](Answer a) { answer = std::move(a); });
        for (int i = 0; i < 200 && !answer; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(answer) << json;
        return answer.value_or(AIToolError("no answer"));
    }
    static std::string refusal(const Answer& answer) {
        const auto* error = std::get_if<AIToolError>(&answer);
        return error ? error->message() : "(answered) " + std::get<AIToolResult>(answer).payload.encodedString();
    }
    static JSONValue payload(const Answer& answer) {
        const auto* result = std::get_if<AIToolResult>(&answer);
        EXPECT_TRUE(result) << refusal(answer);
        return result ? result->payload : JSONValue();
    }
    std::filesystem::path recordings() const { return std::filesystem::path(dir.path().toStdString()) / "Orvik" / "Screen Recordings"; }

    FixedScreenSystem screen;
};

TEST_F(AIScreenRecordingToolRunTest, AStartAnswersOnceCaptureBeganAndAStopEndsIt) {
    const JSONValue started = payload(call(R"({"action":"start","countdown":0,"title":"Demo","add_to_timeline":false})"));
    EXPECT_EQ(textAt(started, "status"), "running");
    EXPECT_EQ(textAt(started, "file"), "Orvik/Screen Recordings/Demo.mov");
    EXPECT_TRUE(textAt(started, "next_step").value_or("").starts_with("It is recording now."));
    EXPECT_NE(textAt(started, "next_step").value_or("").find("left out of the recording"), std::string::npos);
    ASSERT_TRUE(services->current);
    EXPECT_EQ(recorder->state().kind(), Kind::recording);
    EXPECT_EQ(recorder->session().panelPlacement, ScreenRecordingPanelPlacement::bottomLeft);
    EXPECT_FALSE(recorder->session().replacesExistingOutput);

    EXPECT_EQ(refusal(call(R"({"action":"start"})")),
              "A screen recording is already running (job " + services->current->job()->id +
                  "); stop it with record_screen action=stop first.");

    const JSONValue stopped = payload(call(R"({"action":"stop"})"));
    EXPECT_EQ(textAt(stopped, "job_id"), services->current->job()->id);
    // A second stop finds the recorder idle and the last job ended: its status again.
    drain();
    const Answer again = call(R"({"action":"stop"})");
    EXPECT_EQ(textAt(payload(again), "job_id"), services->current->job()->id);
}

// Two clients start a timed recording at the same moment (no turn of the event loop between the
// calls): the second is refused and names the first, and the first still stops after its
// duration. Before, the second took the first's place as the job followed, and the first,
// followed by nobody, recorded on.
TEST_F(AIScreenRecordingToolRunTest, TwoStartsAtOnceRefuseOneAndTheOtherEndsAtItsLength) {
    std::optional<Answer> first, second;
    for (std::optional<Answer>* into : {&first, &second})
        AIScreenRecordingTool::run(
            AIToolArguments{JSONValue::decode(R"({"action":"start","countdown":0,"duration":3,"add_to_timeline":false})")},
            *project, {*services, screen}, context, [into](Answer a) { *into = std::move(a); });
    for (int i = 0; i < 200 && !(first && second); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(first && second);
    const JSONValue started = payload(*first);
    const std::optional<std::string> id = textAt(started, "job_id");
    ASSERT_TRUE(id);
    EXPECT_EQ(refusal(*second),
              "A screen recording is already running (job " + *id + "); stop it with record_screen action=stop first.");
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    ASSERT_TRUE(services->current);
    EXPECT_EQ(services->current->job()->id, *id);
    // The job's auto-stop: the first of its timers (the fake machine may report a little written).
    FakeRecordingTimer* autoStop = timers->empty() ? nullptr : timers->front();
    ASSERT_TRUE(autoStop && autoStop->isActive()) << "nothing stops the recording after its duration";
    EXPECT_LE(autoStop->delay().count(), 3000);
    autoStop->fire();
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(services->current->job()->status, AIJobs::Status::done);
}

TEST_F(AIScreenRecordingToolRunTest, ATakenTitleGetsTheNextFreeName) {
    std::filesystem::create_directories(recordings());
    std::ofstream(recordings() / "Demo.mov") << "x";
    const JSONValue started = payload(call(R"({"action":"start","countdown":0,"title":"Demo","add_to_timeline":false})"));
    EXPECT_EQ(textAt(started, "file"), "Orvik/Screen Recordings/Demo 2.mov");
}

// A title is a file name: one with a control character is refused in words, and nothing records.
TEST_F(AIScreenRecordingToolRunTest, ATitleWithAControlCharacterIsRefused) {
    const std::string expected = "Not recorded: the path holds a control character (a line break, a tab, a mark that reorders the text or the like), "
                                 "which Orvik does not put in file or folder names. Use a name without one.";
    for (const char* title : {R"(a\u0000b\u0007)", R"(two\nlines)", R"(tab\there)"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(refusal(call(std::string(R"({"action":"start","countdown":0,"title":")") + title + "\"}")), expected);
        EXPECT_FALSE(services->current);
        EXPECT_EQ(recorder->state().kind(), Kind::idle);
    }
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(recordings(), ignored) || !std::filesystem::exists(recordings()));
}

TEST_F(AIScreenRecordingToolRunTest, RefusalsLeaveNoJob) {
    EXPECT_EQ(refusal(call(R"({"action":"stop"})")), "No screen recording is running.");
    screen.allowed = false;
    const std::string refused = refusal(call(R"({"action":"start"})"));
    EXPECT_NE(refused.find("Ask the user to let Orvik record the screen"), std::string::npos) << refused;
    screen.allowed = true;
    EXPECT_NE(refusal(call(R"({"action":"start","source":"window","window":"nothing like it"})")).find("nothing like it"),
              std::string::npos);
    EXPECT_FALSE(services->current);
    EXPECT_TRUE(jobs.runningJobs().empty());
}

TEST_F(AIScreenRecordingToolRunTest, AStopAdoptsTheUsersOwnRecording) {
    ScreenRecordingSession mine;
    mine.countdownSeconds = 0;
    ASSERT_TRUE(recorder->begin(mine));
    recorder->start(options(), *project);
    drain();
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    const JSONValue stopped = payload(call(R"({"action":"stop"})"));
    ASSERT_TRUE(services->current);
    EXPECT_EQ(services->current->sourceDescription(), "a recording the user started in Orvik");
    EXPECT_EQ(textAt(stopped, "job_id"), services->current->job()->id);
}

TEST_F(AIScreenRecordingToolRunTest, AStopWhileTheMicrophoneIsAskedAboutStartsNothing) {
    AIScreenSourceMatch::Microphone mic{"mic-1", "Desk microphone"};
    screen.microphoneList = {mic};
    screen.defaultMicrophone = "mic-1";
    screen.access = AIScreenSystem::MicrophoneAccess::notDetermined;
    const JSONValue started = payload(call(R"({"action":"start","countdown":0,"microphone":true,"add_to_timeline":false})"));
    EXPECT_TRUE(textAt(started, "next_step").value_or("").starts_with("Tell the user: ")) << started.encodedString();
    ASSERT_EQ(screen.microphoneQuestions.size(), 1u);
    const JSONValue stopped = payload(call(R"({"action":"stop"})"));
    EXPECT_EQ(textAt(stopped, "status"), "cancelled");
    screen.microphoneAnswer(true);
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle) << "the recorder never started";
}

}  // namespace
}  // namespace tavlen
