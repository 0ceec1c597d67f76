#pragma once

#include <QString>

class AiStream;
class FakeBackend;

namespace testsupport {

// A long AI answer as the benchmarks stream it: 20,000 characters (their share of them, see
// kBenchShare) in pieces of 8 every 5 ms.
namespace longanswer {

constexpr int kAnswer = 20000;
constexpr int kPiece = 8;
constexpr int kEveryMs = 5;

// `chars` characters of sentences with a paragraph now and then, as an answer reads.
QString text(int chars);
// Queues the stream the next question opens: the answer's pieces come from stream(), the
// stream itself stays open with a ping a second, as a live one does, so the client's wait for
// bytes never ends it meanwhile.
void holdOpen(FakeBackend &backend);
// Hands `answer` to the running stream's owner in its pieces and ends the answer; prints the GUI
// thread's longest turn, its turns over a frame and its busy share of the wall time under
// `where`. A failed wait fails the calling test.
void stream(AiStream *stream, const QString &answer, const QString &where);

} // namespace longanswer

} // namespace testsupport
