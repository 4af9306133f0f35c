{ Writes dBASE IV tables whose production .mdx holds runs of equal keys,
  through Free Pascal's TDbf, to show which order of records a writer
  leaves among them (the check compares no order there).

  make_tdbf_mdx_order DIR   SAME.DBF: 300 records of distinct keys, its tag
                            KEY made, then 200 of them edited, in a
                            shuffled order, to one of four keys; and
                            BUILT.DBF: the same final records, its tag
                            built over the full table in one pass. }
program make_tdbf_mdx_order;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, DB, Dbf, dbf_common, dbf_fields;

const
  RecordCount = 300;
  EditCount = 200;

var
  Seed: LongWord = 4242;

function NextRandom(N: LongWord): LongWord;
begin
  Seed := Seed * 1103515245 + 12345;
  Result := (Seed shr 8) mod N;
end;

function NewTable(const Dir, Name: string): TDbf;
var
  Defs: TDbfFieldDefs;
  Def: TDbfFieldDef;
begin
  Result := TDbf.Create(nil);
  Result.FilePathFull := Dir;
  Result.TableName := Name;
  Result.TableLevel := 4;
  Result.Exclusive := True;
  Defs := TDbfFieldDefs.Create(nil);
  Def := Defs.AddFieldDef;
  Def.FieldName := 'KEY';
  Def.NativeFieldType := 'C';
  Def.Size := 6;
  Result.CreateTableEx(Defs);
  Defs.Free;
  Result.Open;
end;

procedure MakeOrders(const Dir: string);
var
  Same, Built: TDbf;
  Order: array[1..RecordCount] of Integer;
  Final: array[1..RecordCount] of string;
  I, J, Swap: Integer;
begin
  Same := NewTable(Dir, 'SAME.DBF');
  Same.AddIndex('KEY', 'KEY', []);
  for I := 1 to RecordCount do
  begin
    Final[I] := 'K' + IntToStr(10000 + I);
    Same.Append;
    Same.FieldByName('KEY').AsString := Final[I];
    Same.Post;
  end;
  { A shuffled order of the records; the first EditCount of it are edited
    to one of four keys, in that order. }
  for I := 1 to RecordCount do Order[I] := I;
  for I := RecordCount downto 2 do
  begin
    J := 1 + Integer(NextRandom(I));
    Swap := Order[I]; Order[I] := Order[J]; Order[J] := Swap;
  end;
  for I := 1 to EditCount do
  begin
    Final[Order[I]] := 'SAME' + IntToStr(NextRandom(4));
    Same.PhysicalRecNo := Order[I];
    Same.Edit;
    Same.FieldByName('KEY').AsString := Final[Order[I]];
    Same.Post;
  end;
  Same.Close;
  Same.Free;

  Built := NewTable(Dir, 'BUILT.DBF');
  for I := 1 to RecordCount do
  begin
    Built.Append;
    Built.FieldByName('KEY').AsString := Final[I];
    Built.Post;
  end;
  Built.AddIndex('KEY', 'KEY', []);
  Built.Close;
  Built.Free;
end;

begin
  if ParamCount <> 1 then
  begin
    WriteLn(StdErr, 'usage: make_tdbf_mdx_order DIR');
    Halt(2);
  end;
  MakeOrders(ParamStr(1));
end.
