#pragma once

#include "ItemRoles.h"

// Item roles of the TuneIn directory models: each answers one key of a
// directory entry. The roles that other lists share keep their names from
// ItemRoles.
namespace TuneInRoles {

enum Role {
    UrlRole = ItemRoles::role(39),
    ImageRole = ItemRoles::ArtworkIdRole,
    GuideIdRole = ItemRoles::role(41),
    SubtextRole = ItemRoles::role(48),
    DescriptionRole = ItemRoles::role(49),
    TypeRole = ItemRoles::role(50),
    GenreIdRole = ItemRoles::role(51),
    ChildrenRole = ItemRoles::role(52),
    BitrateRole = ItemRoles::role(53),
    TextRole = ItemRoles::FirstLineRole,
    SecondLineRole = ItemRoles::SecondLineRole,
};

}
