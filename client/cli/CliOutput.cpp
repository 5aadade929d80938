#include "CliOutput.h"

#include "uExchDB.h"

#include <cstdio>

namespace {

void writeBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

int printCallAnswer(const QByteArray& answer, const QString& format) {
    // Until result sets are decoded here, every format prints the answer as it came.
    Q_UNUSED(format);
    writeBytes(stdout, answer);
    if (!answer.endsWith('\n')) {
        writeBytes(stdout, "\n");
    }
    std::fflush(stdout);

    TDBHTTP reader;
    reader.GetErrorArray(answer);
    for (const TError& error : reader.ErrorArray()) {
        writeBytes(stderr, (error.mes_type + QStringLiteral(": ") + error.message + u'\n').toUtf8());
    }
    std::fflush(stderr);
    return reader.ErrorArray().isEmpty() ? 0 : 1;
}
