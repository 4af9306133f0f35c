{ What the TDbf writers share: the generator that makes the same tables on
  every run, random words and amounts, the field definitions, and a new
  table of a given dBASE level. }
unit tdbf_tables;

{$mode objfpc}{$H+}

interface

uses
  SysUtils, Dbf, dbf_fields;

type
  { Sets the fields of the record being appended. }
  TRecordSetter = procedure(T: TDbf);

var
  { A small linear congruential generator: the same tables on every run. }
  Seed: LongWord = 12345;

function NextRandom(Range: LongWord): LongWord;
function RandomWord(Len: Integer): string;
{ Two decimals and at most seven significant digits, so that their %e
  rendering does not depend on how the value is rounded. }
function RandomAmount: Double;
procedure AddField(Defs: TDbfFieldDefs; const Name: string; NativeType: Char;
  Width, Decimals: Integer);
function NewTableOfLevel(const Dir, Name: string; Level: Integer): TDbf;
{ Creates T's file with the fields of Defs (which it frees) and opens it. }
procedure CreateAndOpen(T: TDbf; Defs: TDbfFieldDefs);
{ Count records appended, each set by SetRecord. }
procedure AppendRecords(T: TDbf; Count: Integer; SetRecord: TRecordSetter);

implementation

function NextRandom(Range: LongWord): LongWord;
begin
  Seed := Seed * 1103515245 + 12345;
  Result := (Seed shr 8) mod Range;
end;

function RandomWord(Len: Integer): string;
var
  I: Integer;
begin
  Result := '';
  SetLength(Result, Len);
  for I := 1 to Len do
    Result[I] := Chr(Ord('A') + NextRandom(26));
end;

function RandomAmount: Double;
begin
  Result := (Integer(NextRandom(2000000)) - 500000) / 100;
end;

procedure AddField(Defs: TDbfFieldDefs; const Name: string; NativeType: Char;
  Width, Decimals: Integer);
var
  Def: TDbfFieldDef;
begin
  Def := Defs.AddFieldDef;
  Def.FieldName := Name;
  Def.NativeFieldType := NativeType;
  Def.Size := Width;
  Def.Precision := Decimals;
end;

function NewTableOfLevel(const Dir, Name: string; Level: Integer): TDbf;
begin
  Result := TDbf.Create(nil);
  Result.FilePathFull := Dir;
  Result.TableName := Name;
  Result.TableLevel := Level;
  Result.Exclusive := True;
end;

procedure CreateAndOpen(T: TDbf; Defs: TDbfFieldDefs);
begin
  T.CreateTableEx(Defs);
  Defs.Free;
  T.Open;
end;

procedure AppendRecords(T: TDbf; Count: Integer; SetRecord: TRecordSetter);
var
  I: Integer;
begin
  for I := 1 to Count do
  begin
    T.Append;
    SetRecord(T);
    T.Post;
  end;
end;

end.
