// The guide written beside properties.jsonc. Kept apart from the writer so
// the text reads as it is written out.
#include "Schema/PropertySchemaDocument.h"

namespace frondel {

// The text is built on the first call and kept until the program ends, so a caller may hold the
// reference. Nothing ties it to the code by type or constant, so it has to be edited by hand when
// the format changes. The type names, the single role, the `ai` and `manual` values, the two tag
// actions and the version number repeat what parse accepts. The rule that scales default to manual
// repeats the fallback in ProposedProperty::fromDocument. Unique names and unaccounted ids are
// also described here, but parse does not test them.
const QString &PropertySchemaDocument::instructions()
{
    // The raw literal keeps quotes, backslashes and line breaks exactly as typed, so the JSON
    // samples need no escaping, and any indentation added to these lines would show up in the
    // guide. The text starts straight after the opening parenthesis, which avoids a blank first
    // line. The `md` delimiter lets a parenthesis followed by a quote appear inside; only `)md"`
    // ends the literal. fromUtf8 matters because the text holds dashes, curly quotes and menu
    // arrows outside ASCII, which a Latin-1 conversion would turn into several wrong characters
    // each.
    static const QString text = QString::fromUtf8(R"md(# Frondel properties — how to edit `properties.jsonc`

This folder is an export of a Frondel library's **property schema**: every
property (Location, Mood, Rating…), the tags a select property offers, and a
description for each that says when it applies. Edit `properties.jsonc`, then
in Frondel open **Manage Properties ▸ ⋯ ▸ Import Properties…** and pick the
file. The app shows what will change and asks before applying anything.

The file only describes the schema. Which tags are on which clips stays in
the library; a merge or delete below decides what happens to those assignments.

## Rules

1. **Ids are the identity.** Every property and tag carries the `id` the app
   uses internally. Keep them. Renaming is changing `name` next to the same
   `id`; moving a tag to another property is moving its line under that
   property. Never invent an id.
2. **New things have `"id": null`** (or no `id` key). The app assigns ids on
   import, and the next export will show them.
3. **Nothing disappears by omission.** Every id that exists in the library
   must either still be in the `properties` tree or be listed under
   `migration`, which says what to do with it:
   - `"properties": { "<id>": { "action": "delete" } }` — remove the
     property. Any tags it still had must themselves be moved, merged or
     deleted; scalar values (yes/no, text, 1–5) are dropped.
   - `"options": { "<id>": { "action": "merge", "into": <id> } }` — the tag
     goes away and every clip that had it gets the `into` tag
     instead. `into` must be a tag that is still in the tree (not one that is
     itself merged or deleted).
   - `"options": { "<id>": { "action": "delete" } }` — the tag and its
     assignments are removed.
   An import with an unaccounted id is refused and lists the ids.
4. **Order matters.** Properties appear in the app in the order of the array.
   Tag order inside a property is alphabetical in the app; the array order
   doesn't matter.
5. **Types.** `multiSelect` and `singleSelect` hold `options` and can be
   switched between each other. `boolean`, `text` and `scale` (1–5, drawn
   with `scaleSymbol`) hold one value per item, have no `options`, and cannot
   change type once created — delete and recreate instead, knowing the values
   are lost.
6. **Names** are trimmed and must be unique: property names across the file,
   tag names within their property. Matching is exact — the app treats
   “Gym” and “gym” as different tags, so merge such near-duplicates
   deliberately with a migration entry.
7. **`role: "tags"`** marks the loose-tags bucket where bare tags land when
   typed without a property. Leave it on that property; it may be renamed.
8. **Colors** are optional `#RRGGBB` strings on tags.
9. **`filledBy`** is `ai` — the AI proposes it — or `manual`: it's yours,
   and the AI never sees it. Scales default to manual. (Older files
   carry a `scope` key; it is ignored.)
10. Unknown keys are errors, so a typo can't silently drop an edit. Comments
   (`//`, `/* */`) and trailing commas are fine.

## Writing descriptions

Descriptions are what an automatic tagger will read to decide whether a
property or tag applies to a clip, so write them as criteria, not labels:

- Good: `"Any indoor training space with equipment in frame."`
- Weak: `"Gym stuff."`

For a property, say what question it answers and how to pick among its tags
(one tag or several, what to do when unsure). For a scale, say what 1 and 5
look like. Keep each to a sentence or two.

## Example

```jsonc
{
  "format": "frondel-properties",
  "version": 1,
  "properties": [
    {
      "id": 3, "name": "Location", "type": "singleSelect", "filledBy": "manual",
      "description": "Where the clip was shot — the venue.",
      "options": [
        { "id": 17, "name": "Gym", "color": "#FF9500",
          "description": "Any indoor training space with equipment in frame." },
        { "id": null, "name": "Beach", "description": "Sand or surf visible." }
      ]
    },
    { "id": null, "name": "Energy", "type": "scale", "scaleSymbol": "flame", "filledBy": "ai",
      "description": "1 = calm talking head, 5 = high-motion action." }
  ],
  "migration": {
    "options": { "12": { "action": "merge", "into": 17 }, "9": { "action": "delete" } },
    "properties": { "5": { "action": "delete" } }
  }
}
```
)md");
    // This hands out the shared string itself, not a copy. It is const, so a caller that wants to
    // adapt the text has to copy it first.
    return text;
}

} // namespace frondel
