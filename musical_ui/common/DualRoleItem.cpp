/*
 * Default texts of an item: the stored members, unchanged.
 */
#include "DualRoleItem.h"

DualRoleItem::~DualRoleItem() = default;

QString DualRoleItem::first()
{
    return firstText;
}

QString DualRoleItem::second()
{
    return secondText;
}
