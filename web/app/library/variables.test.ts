import { describe, expect, test } from "vitest";
import {
  chipPieces, choiceToken, expandReply, fillInToken, insertToken, parseVariables, plainPreview, questionsHint, replyQuestions,
} from "./variables";
import { normaliseQuery } from "../text/search_text";

// Monday 14 December 2026 at noon UTC: noon keeps the date the same in any
// time zone the tests run in.
const MONDAY = Date.UTC(2026, 11, 14, 12, 0);
const EN = { now: MONDAY, locale: "en-GB" };

describe("parseVariables", () => {
  const long41 = "{" + "a".repeat(41) + "}";
  const long40 = "{" + "a".repeat(40) + "}";
  test.each([
    ["{date}", [{ type: "date", offset: 0, raw: "{date}" }]],
    ["{date+1}", [{ type: "date", offset: 1, raw: "{date+1}" }]],
    ["{date-1}", [{ type: "date", offset: -1, raw: "{date-1}" }]],
    ["{ Date + 2 }", [{ type: "date", offset: 2, raw: "{ Date + 2 }" }]],
    ["{Date + 7}", [{ type: "date", offset: 7, raw: "{Date + 7}" }]],
    ["{day}", [{ type: "day", offset: 0, raw: "{day}" }]],
    ["{DAY+2}", [{ type: "day", offset: 2, raw: "{DAY+2}" }]],
    ["{date-400}", [{ type: "date", offset: -365, raw: "{date-400}" }]],
    ["{date+999}", [{ type: "date", offset: 365, raw: "{date+999}" }]],
    ["{date+1000}", [{ type: "fill", label: "date+1000", raw: "{date+1000}" }]],
    ["{time}", [{ type: "time", raw: "{time}" }]],
    ["{ Clip }", [{ type: "clip", raw: "{ Clip }" }]],
    ["{cursor}", [{ type: "cursor", raw: "{cursor}" }]],
    ["{Name}", [{ type: "fill", label: "Name", raw: "{Name}" }]],
    ["{ New Date }", [{ type: "fill", label: "New Date", raw: "{ New Date }" }]],
    ["{Size: S | M}", [{ type: "choice", label: "Size", options: ["S", "M"], raw: "{Size: S | M}" }]],
    ["{Size: S | | M |}", [{ type: "choice", label: "Size", options: ["S", "M"], raw: "{Size: S | | M |}" }]],
    ["{Size: S}", [{ type: "fill", label: "Size: S", raw: "{Size: S}" }]],
    ["{: S | M}", [{ type: "text", value: "{: S | M}" }]],
    ["{Size: S |}", [{ type: "text", value: "{Size: S |}" }]],
    ["{   }", [{ type: "text", value: "{   }" }]],
    ["{}", [{ type: "text", value: "{}" }]],
    [long41, [{ type: "text", value: long41 }]],
    [long40, [{ type: "fill", label: "a".repeat(40), raw: long40 }]],
    ["{a\nb}", [{ type: "text", value: "{a\nb}" }]],
    ["{{Name}}", [{ type: "text", value: "{" }, { type: "fill", label: "Name", raw: "{Name}" }, { type: "text", value: "}" }]],
    [
      "Hi {Name}, see you {day+1}!",
      [
        { type: "text", value: "Hi " },
        { type: "fill", label: "Name", raw: "{Name}" },
        { type: "text", value: ", see you " },
        { type: "day", offset: 1, raw: "{day+1}" },
        { type: "text", value: "!" },
      ],
    ],
    ["a {: x | y} b", [{ type: "text", value: "a {: x | y} b" }]],
    ["", []],
  ])("%j", (message, tokens) => {
    expect(parseVariables(message)).toEqual(tokens);
  });
});

describe("replyQuestions", () => {
  test.each([
    [["Hi {Name}, see you {day+1}"], [{ label: "Name" }]],
    [["{name} and {Name}"], [{ label: "name" }]],
    [["{Size: S | M}", "{size}", "{SIZE: L | XL}"], [{ label: "Size", options: ["S", "M"] }]],
    [["{Name} {date}", "{Order} {name} {Pick: a | b}"], [{ label: "Name" }, { label: "Order" }, { label: "Pick", options: ["a", "b"] }]],
    [["{date+2} {time} {clip} {cursor}"], []],
    [["{size}", "{Size: S | M}"], [{ label: "size" }]],
  ])("%j", (messages, questions) => {
    expect(replyQuestions(messages)).toEqual(questions);
  });
});

describe("expandReply on a Monday in English", () => {
  test.each([
    ["Hi {Name}, see you {day+1}", { name: "Sam" }, {}, "Hi Sam, see you Tuesday", 0],
    ["Hi {Name}", { name: "  " }, {}, "Hi Name", 0],
    ["Hi {Name}", {}, {}, "Hi Name", 0],
    ["{name} and {NAME}", { name: "Ana" }, {}, "Ana and Ana", 0],
    ["Size {Size: S | M}", { size: "M" }, {}, "Size M", 0],
    ["[{clip}]", {}, {}, "[]", 0],
    ["[{clip}]", {}, { clip: "copied" }, "[copied]", 0],
    ["{cursor}", {}, {}, "", 0],
    ["ab{cursor}cd{cursor}ef", {}, {}, "abcdef", 4],
    ["{date}", {}, {}, "14 Dec 2026", 0],
    ["{date+1}", {}, {}, "15 Dec 2026", 0],
    ["{date-400}", {}, {}, "14 Dec 2025", 0],
    ["{day}", {}, {}, "Monday", 0],
    ["{day-1}", {}, {}, "Sunday", 0],
    ["{: S | M} stays", {}, {}, "{: S | M} stays", 0],
  ] as const)("%j with %j", (message, answers, extra, text, cursor) => {
    expect(expandReply(message, answers, { ...EN, ...extra })).toEqual({ text, cursor });
  });

  test("the time reads as the locale writes it", () => {
    const out = expandReply("{time}", {}, { now: MONDAY, locale: "en-US" }).text;
    const expected = new Intl.DateTimeFormat("en-US", { hour: "numeric", minute: "2-digit" }).format(new Date(MONDAY));
    expect(out).toBe(expected);
    expect(out).toMatch(/^\d{1,2}:00\s?PM$/);
  });

  test("the weekday follows the locale", () => {
    expect(expandReply("{day+1}", {}, { now: MONDAY, locale: "de-DE" }).text).toBe("Dienstag");
  });
});

describe("plainPreview", () => {
  test("labels and values as plain text, Latest Clip, nothing for the cursor", () => {
    expect(plainPreview("Hi {Name}, {Size: S | M} on {day+1}{cursor} {clip}", MONDAY, "en-GB")).toBe(
      "Hi Name, Size on Tuesday Latest Clip",
    );
  });
});

describe("chipPieces: the keys' preview as text, marks and chips", () => {
  const mark = (text: string) => ({ tag: "mark", text });
  const chip = (cls: string, text: string, title?: string) => ({ tag: "span", text, attrs: title === undefined ? [["class", cls]] : [["class", cls], ["title", title]] });
  test.each([
    ["no query: text and chips as they read", "Hi {Name}, {Size: S | M} on {day+1}{cursor} {clip}", "", [
      "Hi ", chip("var-chip fill", "Name"), ", ", chip("var-chip choice", "Size", "S | M"), " on ", chip("var-chip auto", "Tuesday", "{day+1}"),
      { tag: "span", text: "", attrs: [["class", "var-caret"], ["title", "Cursor"], ["aria-label", "Cursor"]] }, " ", chip("var-chip clip", "Latest Clip"),
    ]],
    ["matches marked in the text, never inside a chip", "Café {Cafe} and the CAFÉ", "cafe", [mark("Café"), " ", chip("var-chip fill", "Cafe"), " and the ", mark("CAFÉ")]],
    ["a match at the very end and the very start", "pa and pa", "pa", [mark("pa"), " and ", mark("pa")]],
    ["no match leaves the text whole", "Parcel sent", "zz", ["Parcel sent"]],
  ])("%s", (_name, message, query, pieces) => {
    expect(chipPieces(message, normaliseQuery(query), MONDAY, "en-GB")).toEqual(pieces);
  });
});

describe("questionsHint", () => {
  test.each([
    [[], ""],
    [[{ label: "Name" }], "The keyboard asks for Name before typing\u00a0it."],
    [[{ label: "Name" }, { label: "Size", options: ["S", "M"] }], "The keyboard asks for Name and Size before typing\u00a0it."],
    [[{ label: "A" }, { label: "B" }, { label: "C" }], "The keyboard asks for A, B and C before typing\u00a0it."],
  ])("%j", (questions, hint) => {
    expect(questionsHint(questions)).toBe(hint);
  });
});

describe("variable bar insertion", () => {
  test.each([
    ["on", 2, 2, "{date}", "on {date}", 9],
    ["on ", 3, 3, "{date}", "on {date}", 9],
    ["", 0, 0, "{date}", "{date}", 6],
    ["word", 4, 4, "{cursor}", "word{cursor}", 12],
    ["a\n", 2, 2, "{time}", "a\n{time}", 8],
    ["see you soon", 8, 12, "{day+1}", "see you {day+1}", 15],
    ["see you", 3, 3, "{x}", "see {x} you", 7],
  ])("%j [%i,%i] + %s", (value, start, end, token, out, caret) => {
    expect(insertToken(value, start, end, token)).toEqual({ value: out, caret });
  });

  test.each([
    ["Size: S, M / L", "{Size: S | M | L}"],
    ["Size: S | M | L", "{Size: S | M | L}"],
    ["{Size}: S|M", "{Size: S | M}"],
    [" Time : 9:00 / 10:00 ", "{Time: 9:00 | 10:00}"],
    ["Size: S", null],
    ["Size S, M", null],
    [": S, M", null],
    ["Size: , , S", null],
  ])("choice %j", (answer, token) => {
    expect(choiceToken(answer)).toBe(token);
  });

  test.each([
    ["Name", "{Name}"],
    ["{Order} No.", "{Order No.}"],
    ["{}", null],
  ])("fill-in %j", (answer, token) => {
    expect(fillInToken(answer)).toBe(token);
  });
});
