/*
 * Builds the six status names, index 0 empty, and tests the login's permission group, which must
 * parse as a number, against the expert level.
 */
#include "ReturnsState.h"

#include "cacheapi.h"

namespace orbisk::returns {

std::array<QString, status_anz> status_namen()
{
    return {QString(), QStringLiteral("erfasst"), QStringLiteral("gedruckt"), QStringLiteral("teiloffen"),
            QStringLiteral("gebucht"), QStringLiteral("erledigt")};
}

bool ist_experte(const Stammdaten& stamm)
{
    bool ok = false;
    const int gruppe = cacheapi::login().bergrp.trimmed().toInt(&ok);
    return ok && gruppe >= stamm.bercode_experte;
}

}  // namespace orbisk::returns
