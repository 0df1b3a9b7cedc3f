/*
 * Sends log lines to OnLogEvent, dropping levels above the log level and prefixing the local time.
 */
#include "recorder/data/DataProcessor.h"

#include <QTime>

namespace kelvor {

void TDataProcessor::Log(int level, const QString& text)
{
    if (level > fLogLevel || !OnLogEvent)
        return;
    OnLogEvent(this, QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + text);
}

}  // namespace kelvor
