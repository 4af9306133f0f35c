{ Makes dBASE III tables and .ndx indexes with Free Pascal's TDbf, then
  reads every index back through TDbf's own B-tree walk and writes, for each
  one, the record numbers and keys in index order to NAME.keys: one line per
  entry, the record number, a tab, and the key's bytes in hexadecimal.

  make_tdbf_indexes make DIR   creates the tables and indexes in DIR
  make_tdbf_indexes read DIR   writes the .keys files of the indexes in DIR
  make_tdbf_indexes change DIR   appends, edits and deletes people with
                                 CODE.NDX in use (TDbf keeps it up to date;
                                 the other people indexes go stale), and
                                 lists the records edited in DIR/edited.txt
  make_tdbf_indexes behind DIR   edits people 7 to 9 and appends two with
                                 no index open (the indexes go stale)
  make_tdbf_indexes find DIR TABLE INDEX FIELD KIND
                                 opens TABLE with INDEX (made by another
                                 program) and looks up every record by its
                                 key, FIELD's value (KIND c: as text, n: as
                                 a number, d: as DTOS() gives it); writes
                                 "visited V searched S found F": the records
                                 a walk in index order visits, those looked
                                 up, and those the look-up reached

  The two steps are apart so that the indexes can be copied between them:
  TDbf opens every table read/write, even to read it, and rewrites the
  table's header (ReadOnly := True would spare it, but breaks the index
  walk). Other habits of TDbf that the tables keep clear of: a bare date
  field cannot be a key, so dates go through DTOS(); expressions with any
  other function get wrong key lengths; a blank date is indexed as 18991230,
  so every date is set. }
program make_tdbf_indexes;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, DB, Dbf, dbf_common, dbf_fields, dbf_idxfile, tdbf_tables;

const
  PeopleCount = 400;
  LedgerFirst = 60;
  LedgerAppends = 3000;
  LedgerEdits = 700;

  PeopleIndexes: array[0..5] of string =
    ('CODE.NDX', 'NAME9.NDX', 'LONGNAME.NDX', 'AMOUNT.NDX', 'BORN.NDX', 'CITY.NDX');
  LedgerIndexes: array[0..2] of string = ('REF.NDX', 'TOTAL.NDX', 'POSTED.NDX');

  Cities: array[0..6] of string =
    ('Leeds', 'Oslo', 'Porto', 'Aarhus', 'Zagreb', 'Bern', 'Lyon');

function NewTable(const Dir, Name: string): TDbf;
begin
  Result := NewTableOfLevel(Dir, Name, 3);
end;

{ A person as first made (the city among the rest, in that order). }
procedure SetFirstPerson(T: TDbf);
begin
  T.FieldByName('CODE').AsString := RandomWord(8);
  { Short names leave the rest of the key blank. }
  T.FieldByName('NAME9').AsString := RandomWord(3 + NextRandom(7));
  T.FieldByName('LONGNAME').AsString := RandomWord(12 + NextRandom(9));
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
  AddField(Defs, 'CODE', 'C', 8, 0);
  AddField(Defs, 'NAME9', 'C', 9, 0);
  AddField(Defs, 'LONGNAME', 'C', 20, 0);
  AddField(Defs, 'CITY', 'C', 12, 0);
  AddField(Defs, 'AMOUNT', 'N', 10, 2);
  AddField(Defs, 'BORN', 'D', 8, 0);
  CreateAndOpen(T, Defs);
  AppendRecords(T, PeopleCount, @SetFirstPerson);
  { Built over the full table, each in one pass. }
  T.AddIndex('CODE.NDX', 'CODE', []);
  T.AddIndex('NAME9.NDX', 'NAME9', []);
  T.AddIndex('LONGNAME.NDX', 'LONGNAME', []);
  T.AddIndex('AMOUNT.NDX', 'AMOUNT', []);
  T.AddIndex('BORN.NDX', 'DTOS(BORN)', []);
  T.AddIndex('CITY.NDX', 'CITY', [ixUnique]);
  T.Close;
  T.Free;
end;

procedure SetLedgerRecord(T: TDbf);
begin
  T.FieldByName('REF').AsString := RandomWord(20);
  T.FieldByName('TOTAL').AsFloat := RandomAmount;
  T.FieldByName('POSTED').AsDateTime := EncodeDate(1985, 1, 1) + NextRandom(5000);
end;

{ The ledger's indexes exist from its first records on and are kept up to
  date record by record, so their pages split and their keys move. }
procedure MakeLedger(const Dir: string);
var
  T: TDbf;
  Defs: TDbfFieldDefs;
  I: Integer;
begin
  T := NewTable(Dir, 'LEDGER.DBF');
  Defs := TDbfFieldDefs.Create(nil);
  AddField(Defs, 'REF', 'C', 20, 0);
  AddField(Defs, 'TOTAL', 'N', 12, 2);
  AddField(Defs, 'POSTED', 'D', 8, 0);
  CreateAndOpen(T, Defs);
  AppendRecords(T, LedgerFirst, @SetLedgerRecord);
  T.AddIndex('REF.NDX', 'REF', []);
  T.AddIndex('TOTAL.NDX', 'TOTAL', []);
  T.AddIndex('POSTED.NDX', 'DTOS(POSTED)', []);
  AppendRecords(T, LedgerAppends, @SetLedgerRecord);
  for I := 1 to LedgerEdits do
  begin
    T.PhysicalRecNo := 1 + NextRandom(LedgerFirst + LedgerAppends);
    T.Edit;
    SetLedgerRecord(T);
    T.Post;
  end;
  T.Close;
  T.Free;
end;

function HexOf(Key: PChar; Len: Integer): string;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to Len - 1 do
    Result := Result + IntToHex(Ord(Key[I]), 2);
end;

{ Each key is the one TDbf makes from the record with the index's own
  expression. (TDbf.ExtractKey would do, but copies the wrong way.) }
procedure ReadIndexes(const Dir, Table: string; const Names: array of string);
var
  T: TDbf;
  Index: TIndexFile;
  Name: string;
  Keys: TextFile;
begin
  T := NewTable(Dir, Table);
  T.Open;
  for Name in Names do
    T.OpenIndexFile(Name);
  for Name in Names do
  begin
    T.IndexName := Name;
    Index := T.DbfFile.GetIndexByName(GetCompleteFileName(T.AbsolutePath, Name));
    if Index = nil then
      raise Exception.Create('TDbf did not open ' + Name);
    AssignFile(Keys, IncludeTrailingPathDelimiter(Dir) + ChangeFileExt(Name, '.keys'));
    Rewrite(Keys);
    T.First;
    while not T.EOF do
    begin
      WriteLn(Keys, T.PhysicalRecNo, #9,
        HexOf(Index.ExtractKeyFromBuffer(T.GetCurrentBuffer), Index.KeyLen));
      T.Next;
    end;
    CloseFile(Keys);
  end;
  T.Close;
  T.Free;
end;

procedure SetPerson(T: TDbf);
begin
  T.FieldByName('CODE').AsString := RandomWord(8);
  T.FieldByName('NAME9').AsString := RandomWord(3 + NextRandom(7));
  T.FieldByName('LONGNAME').AsString := RandomWord(12 + NextRandom(9));
  T.FieldByName('AMOUNT').AsFloat := RandomAmount;
  T.FieldByName('BORN').AsDateTime := EncodeDate(1930, 1, 1) + NextRandom(30000);
end;

{ Changes through TDbf with an index in use: it keeps that one in step. }
procedure ChangePeople(const Dir: string);
var
  T: TDbf;
  Edited: TextFile;
  I: Integer;
begin
  Seed := 777;
  T := NewTable(Dir, 'PEOPLE.DBF');
  T.Open;
  T.OpenIndexFile('CODE.NDX');
  T.IndexName := 'CODE.NDX';
  AssignFile(Edited, IncludeTrailingPathDelimiter(Dir) + 'edited.txt');
  Rewrite(Edited);
  for I := 1 to 40 do
  begin
    T.Append;
    SetPerson(T);
    T.FieldByName('CITY').AsString := Cities[NextRandom(Length(Cities))];
    T.Post;
  end;
  for I := 1 to 25 do
  begin
    T.PhysicalRecNo := 1 + NextRandom(PeopleCount);
    WriteLn(Edited, T.PhysicalRecNo);
    T.Edit;
    SetPerson(T);
    T.Post;
  end;
  CloseFile(Edited);
  for I := 1 to 15 do
  begin
    T.PhysicalRecNo := 1 + NextRandom(PeopleCount);
    T.Delete;
  end;
  T.Close;
  T.Free;
end;

{ Changes with no index open, as a program that forgets them makes them. }
procedure ChangeBehind(const Dir: string);
var
  T: TDbf;
  I: Integer;
begin
  Seed := 999;
  T := NewTable(Dir, 'PEOPLE.DBF');
  T.Open;
  for I := 7 to 9 do
  begin
    T.PhysicalRecNo := I;
    T.Edit;
    T.FieldByName('CODE').AsString := 'CHANGED' + IntToStr(I);
    T.FieldByName('NAME9').AsString := 'CHANGED' + IntToStr(I);
    T.FieldByName('LONGNAME').AsString := 'CHANGED NAME ' + IntToStr(I);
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
end;

{ Each record looked up by its key through the index: found when the
  search lands on a record with that key and the record itself is among
  those that follow with the same key (a unique index holds only the
  first record of each key, so there reaching the key is enough). }
procedure FindRecords(const Dir, Table, Name, Field, Kind: string);
var
  T: TDbf;
  Records, Target, Visited, Found: Integer;
  Key: Variant;
  Unique, Reached: Boolean;

  function KeyOfCurrent: Variant;
  begin
    if Kind = 'n' then
      Result := T.FieldByName(Field).AsFloat
    else if Kind = 'd' then
      Result := FormatDateTime('yyyymmdd', T.FieldByName(Field).AsDateTime)
    else
      Result := T.FieldByName(Field).AsString;
  end;

begin
  T := NewTable(Dir, Table);
  T.Open;
  T.OpenIndexFile(Name);
  T.IndexName := Name;
  Unique := ParamStr(7) = 'unique';
  Visited := 0;
  T.First;
  while not T.EOF do
  begin
    Inc(Visited);
    T.Next;
  end;
  Records := T.PhysicalRecordCount;
  Found := 0;
  for Target := 1 to Records do
  begin
    T.PhysicalRecNo := Target;
    Key := KeyOfCurrent;
    if not T.SearchKey(Key, stEqual) then
      Continue;
    Reached := Unique;
    while not Reached and not T.EOF and (KeyOfCurrent = Key) do
    begin
      Reached := T.PhysicalRecNo = Target;
      T.Next;
    end;
    if Reached then
      Inc(Found);
  end;
  WriteLn('visited ', Visited, ' searched ', Records, ' found ', Found);
  T.Close;
  T.Free;
end;

begin
  if (ParamCount >= 6) and (ParamStr(1) = 'find') then
    FindRecords(ParamStr(2), ParamStr(3), ParamStr(4), ParamStr(5), ParamStr(6))
  else if (ParamCount = 2) and (ParamStr(1) = 'change') then
    ChangePeople(ParamStr(2))
  else if (ParamCount = 2) and (ParamStr(1) = 'behind') then
    ChangeBehind(ParamStr(2))
  else if (ParamCount = 2) and (ParamStr(1) = 'make') then
  begin
    MakePeople(ParamStr(2));
    MakeLedger(ParamStr(2));
  end
  else if (ParamCount = 2) and (ParamStr(1) = 'read') then
  begin
    ReadIndexes(ParamStr(2), 'PEOPLE.DBF', PeopleIndexes);
    ReadIndexes(ParamStr(2), 'LEDGER.DBF', LedgerIndexes);
  end
  else
  begin
    WriteLn(StdErr, 'usage: make_tdbf_indexes make|read|change|behind DIR');
    Halt(2);
  end;
end.
