{ Writes dBASE IV tables with their production .mdx through Free Pascal's
  TDbf, a writer that owes nothing to keyrake, for keyrake-check's tests.

  make_tdbf_mdx make DIR     PEOPLE.DBF (600 records, its tags built over
                             the full table in one pass) and LEDGER.DBF
                             (its tags made first, then 2000 appends and
                             300 edits kept in them)
  make_tdbf_mdx behind DIR   PEOPLE.DBF changed with its .mdx closed:
                             people 7 to 9 edited, two appended, so every
                             tag but the unique CITY is stale

  Dates go in as DTOS(): TDbf takes no bare date field as a key. }
program make_tdbf_mdx;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, DB, Dbf, dbf_common, dbf_fields, tdbf_tables;

const
  PeopleCount = 600;
  LedgerCount = 2000;
  Cities: array[0..6] of string = ('ROME', 'OSLO', 'LIMA', 'BERN', 'KIEV', 'DOHA', 'BAKU');

function NewTable(const Dir, Name: string): TDbf;
begin
  Result := NewTableOfLevel(Dir, Name, 4);
end;

procedure SetPerson(T: TDbf);
begin
  { Short names leave the rest of the key blank; few letters make equal keys. }
  T.FieldByName('NAME').AsString := RandomWord(1 + NextRandom(3));
  T.FieldByName('CITY').AsString := Cities[NextRandom(Length(Cities))];
  T.FieldByName('AMOUNT').AsFloat := RandomAmount;
  T.FieldByName('BORN').AsDateTime := EncodeDate(1930, 1, 1) + NextRandom(30000);
end;

procedure MakePeople(const Dir: string);
var
  T: TDbf;
  Defs: TDbfFieldDefs;
begin
  T := NewTable(Dir, 'PEOPLE.DBF');
  Defs := TDbfFieldDefs.Create(nil);
  AddField(Defs, 'NAME', 'C', 10, 0);
  AddField(Defs, 'CITY', 'C', 6, 0);
  AddField(Defs, 'AMOUNT', 'N', 10, 2);
  AddField(Defs, 'BORN', 'D', 8, 0);
  CreateAndOpen(T, Defs);
  AppendRecords(T, PeopleCount, @SetPerson);
  { Built over the full table, each in one pass. }
  T.AddIndex('NAME', 'NAME', []);
  T.AddIndex('AMOUNT', 'AMOUNT', []);
  T.AddIndex('BORN', 'DTOS(BORN)', []);
  T.AddIndex('CITY', 'CITY', [ixUnique]);
  T.AddIndex('DNAME', 'NAME', [ixDescending]);
  T.Close;
  T.Free;
end;

procedure SetLedgerRecord(T: TDbf);
begin
  T.FieldByName('REF').AsString := RandomWord(2 + NextRandom(10));
  T.FieldByName('TOTAL').AsFloat := RandomAmount;
end;

procedure MakeLedger(const Dir: string);
var
  T: TDbf;
  Defs: TDbfFieldDefs;
  I: Integer;
begin
  T := NewTable(Dir, 'LEDGER.DBF');
  Defs := TDbfFieldDefs.Create(nil);
  AddField(Defs, 'REF', 'C', 12, 0);
  AddField(Defs, 'TOTAL', 'N', 12, 2);
  CreateAndOpen(T, Defs);
  { Made first, so that every append and edit goes through them. }
  T.AddIndex('REF', 'REF', []);
  T.AddIndex('TOTAL', 'TOTAL', []);
  AppendRecords(T, LedgerCount, @SetLedgerRecord);
  for I := 1 to 300 do
  begin
    T.PhysicalRecNo := 1 + NextRandom(LedgerCount);
    T.Edit;
    SetLedgerRecord(T);
    T.Post;
  end;
  T.Close;
  T.Free;
end;

{ The table's byte 28 says it has a production index: with it cleared TDbf
  opens the table alone, as a program that forgets the index would. }
procedure SetProductionFlag(const Path: string; Flag: Byte);
var
  F: TFileStream;
begin
  F := TFileStream.Create(Path, fmOpenReadWrite);
  try
    F.Position := 28;
    F.WriteBuffer(Flag, 1);
  finally
    F.Free;
  end;
end;

procedure ChangeBehind(const Dir: string);
var
  T: TDbf;
  I: Integer;
  Path: string;
begin
  Seed := 999;
  Path := IncludeTrailingPathDelimiter(Dir) + 'PEOPLE.DBF';
  SetProductionFlag(Path, 0);
  T := NewTable(Dir, 'PEOPLE.DBF');
  T.Open;
  if T.Indexes.Count <> 0 then
    raise Exception.Create('the .mdx was opened');
  for I := 7 to 9 do
  begin
    T.PhysicalRecNo := I;
    T.Edit;
    T.FieldByName('NAME').AsString := 'CHANGED' + IntToStr(I);
    T.FieldByName('AMOUNT').AsFloat := 12345.67 + I;
    T.FieldByName('BORN').AsDateTime := EncodeDate(1960, 2, I);
    T.Post;
  end;
  for I := 1 to 2 do
  begin
    T.Append;
    SetPerson(T);
    T.FieldByName('CITY').AsString := Cities[0];
    T.Post;
  end;
  T.Close;
  T.Free;
  SetProductionFlag(Path, 1);
end;

begin
  if (ParamCount = 2) and (ParamStr(1) = 'make') then
  begin
    MakePeople(ParamStr(2));
    MakeLedger(ParamStr(2));
  end
  else if (ParamCount = 2) and (ParamStr(1) = 'behind') then
    ChangeBehind(ParamStr(2))
  else
  begin
    WriteLn(StdErr, 'usage: make_tdbf_mdx make|behind DIR');
    Halt(2);
  end;
end.
