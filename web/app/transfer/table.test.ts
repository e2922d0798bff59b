import { describe, expect, test } from "vitest";
import { csvField, csvRow, detectSeparator, parseTable } from "./table";

describe("csvField", () => {
  test.each([
    ["Hello, world", '"Hello, world"'],
    ['Say "hi"', '"Say ""hi"""'],
    [" leading space", '" leading space"'],
    ["trailing tab\t", '"trailing tab\t"'],
    ["two\nlines", '"two\nlines"'],
    ["carriage\rreturn", '"carriage\rreturn"'],
    ["plain text; with semicolon", "plain text; with semicolon"],
    ["", ""],
    ["Café ☕", "Café ☕"],
  ])("%j is written as %j", (field, written) => {
    expect(csvField(field)).toBe(written);
  });

  test("a row ends in CR LF", () => {
    expect(csvRow(["a", "b, c", ""])).toBe('a,"b, c",\r\n');
  });
});

describe("detectSeparator", () => {
  test.each([
    ["Name;Message;Folder\nx;y;z", ";"],
    ["Title,Message\n", ","],
    ["Title\tMessage\tFolder", "\t"],
    ["a;b,c\n", ","], // tie: comma comes first
    ["a\tb;c", ";"], // tie between ; and tab keeps ;
    ["just words", ","],
    ["one,two\nthree;four;five;six", ","], // only the first line counts
  ])("%j uses %j", (text, sep) => {
    expect(detectSeparator(text)).toBe(sep);
  });
});

describe("parseTable", () => {
  test.each([
    ["plain rows, LF and CRLF", "a,b\r\nc,d\ne,f", [["a", "b"], ["c", "d"], ["e", "f"]]],
    ["a quoted cell over several lines", 'Title,Message\r\nHi,"line one\nline two\r\nline three"\r\n', [["Title", "Message"], ["Hi", "line one\nline two\r\nline three"]]],
    ["doubled quotes inside quotes", '"He said ""yes""",x', [['He said "yes"', "x"]]],
    ["a separator inside quotes", '"Hello, world",2', [["Hello, world", "2"]]],
    ["a quote not at the start is kept", 'say "hi",x', [['say "hi"', "x"]]],
    ["text after a closing quote is kept", '"ab"cd,e', [["abcd", "e"]]],
    ["semicolons", "Name;Message;Folder\nTy;Thanks;Shop", [["Name", "Message", "Folder"], ["Ty", "Thanks", "Shop"]]],
    ["tabs", "Title\tMessage\nA\tB, with comma", [["Title", "Message"], ["A", "B, with comma"]]],
    ["a trailing empty field", "a,", [["a", ""]]],
    ["an empty quoted field", '"",x', [["", "x"]]],
    ["blank rows are dropped", "a,b\n\n , \n\r\nc,d\n", [["a", "b"], ["c", "d"]]],
    ["a lone CR ends a row", "a\rb", [["a"], ["b"]]],
    ["an unclosed quote runs to the end", 'x,"open\nstill', [["x", "open\nstill"]]],
    ["nothing", "", []],
  ])("%s", (_name, text, rows) => {
    expect(parseTable(text)).toEqual(rows);
  });
});
