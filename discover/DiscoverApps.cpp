/*
 * Looks a tile's tag up in a constant table and turns the matching row into an App, with a general
 * notice for tags that have no row.
 */
#include "discover/DiscoverApps.h"

namespace discoverapps {

namespace {

struct Row
{
    int tag;
    Action action;
    const char *notice;
    const char *partnerType = nullptr;
};

const Row kApps[] = {
    {0, Action::Diary, nullptr},
    {1, Action::Memo, nullptr},
    {2, Action::AiPartners, nullptr, "ai_user"},
    {3, Action::Calendar, nullptr},
    {5, Action::Assistant, nullptr},
    {8, Action::RealNameNotice, "心愿 PC 端开发中，请先在手机端使用"},
    {13, Action::Ranking, nullptr},
    {14, Action::AiPartners, nullptr, "ai_cece"},
    {15, Action::AiPartners, nullptr, "ai_pro"},
    {19, Action::LanRoom, nullptr},
    {20, Action::AiCircle, nullptr},
};

const char *const kElsewhereNotice = "该功能 PC 端开发中，请先在手机端使用";

} // namespace

App appFor(int tag)
{
    for (const Row &row : kApps) {
        // A null notice or partnerType becomes an empty string: tag 2 gives AiPartners with no
        // notice and "ai_user".
        if (row.tag == tag)
            return {row.action, row.notice ? QString::fromUtf8(row.notice) : QString(),
                    QString::fromLatin1(row.partnerType)};
    }
    return {Action::Notice, QString::fromUtf8(kElsewhereNotice), QString()};
}

} // namespace discoverapps
